#include "platform/sim/SimFiles.h"

#include <filesystem>

namespace vemble::plat::sim {

Expected<bool, std::string> SimFiles::write(std::string_view path, std::string_view data,
                                            unsigned mode) {
  auto r = PosixFiles::write(path, data, mode);
  j_.record("files", "write", std::string(path) + " " + std::to_string(data.size()) + " bytes");
  if (r.ok()) notify(path, WatchEvent::Write);
  return r;
}

Expected<std::string, std::string> SimFiles::read(std::string_view path) {
  if (unopenable_.contains(path))
    return Expected<std::string, std::string>::failure(std::string(path) + ": Permission denied");
  return PosixFiles::read(path);
}

Expected<bool, std::string> SimFiles::append(std::string_view path, std::string_view data,
                                             bool create, unsigned mode) {
  if (unopenable_.contains(path))
    return Expected<bool, std::string>::failure(std::string(path) + ": Permission denied");
  auto r = PosixFiles::append(path, data, create, mode);
  if (r.ok()) notify(path, WatchEvent::Write);
  return r;
}

Expected<bool, std::string> SimFiles::remove(std::string_view path) {
  auto r = PosixFiles::remove(path);
  j_.record("files", "remove", std::string(path));
  if (r.ok()) notify(path, WatchEvent::Delete);
  return r;
}

Token SimFiles::watchDir(std::string_view dir, uint32_t events, Task onMain) {
  auto w = std::make_shared<Watch>(Watch{std::string(dir), events, std::move(onMain)});
  watches_->push_back(w);
  std::weak_ptr<std::vector<std::shared_ptr<Watch>>> weak = watches_;
  return Token([weak, w] {
    w->removed = true;
    if (auto list = weak.lock()) std::erase(*list, w);
  });
}

void SimFiles::touch(std::string_view path, WatchEvent event) {
  notify(path, event);
}

void SimFiles::notify(std::string_view path, WatchEvent event) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  for (auto& w : *watches_) {
    if (w->removed || !(w->events & static_cast<uint32_t>(event))) continue;
    if (w->dir == parent || w->dir == path)
      main_.post(
          [w] {
            if (!w->removed) w->fn();
          },
          "folder watch " + w->dir);
  }
}

}  // namespace vemble::plat::sim
