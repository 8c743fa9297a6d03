#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace vemble::plat {

// The registry that owns a program's service singletons. X::shared() creates X on first use here;
// the registry destroys them in reverse order of creation. Production has one for the process; each
// simulated world has a fresh one, so no state leaks between tests. [main]
class Services {
 public:
  Services() = default;
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;
  ~Services() { clear(); }

  template <class T>
  T& get() {
    if (T* found = find<T>()) [[likely]]
      return *found;
    return make<T>();
  }
  template <class T>
  T* find() {
    const std::type_info& wanted = typeid(T);
    // Where the type was found last, in this registry or another: a service keeps its place
    // while it lives, and a switch asks for services by the hundred. The check is all a lookup
    // costs then; the search is out of line.
    static std::atomic<size_t> hint{0};
    const size_t at = hint.load(std::memory_order_relaxed);
    if (at < entries_.size() && entries_[at].type == &wanted) [[likely]]
      return static_cast<T*>(entries_[at].object);
    return static_cast<T*>(search(wanted, hint));
  }
  // Destroys every service, newest first.
  void clear() {
    while (!entries_.empty()) {
      auto e = std::move(entries_.back());
      entries_.pop_back();
      e.destroy();
    }
  }

 private:
  template <class T>
  [[gnu::noinline]] T& make() {
    // Construction may create other services; register after it completes.
    auto made = std::make_unique<T>();
    T* raw = made.get();
    entries_.push_back({&typeid(T), raw, [p = made.release()] { delete p; }});
    return *raw;
  }
  // The same type's information is one object within a library: a comparison of addresses
  // finds it without comparing the names of every type before it, as an equality of type
  // indices would where names are not merged. Another library's copy is found by name.
  [[gnu::noinline]] void* search(const std::type_info& wanted, std::atomic<size_t>& hint) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].type != &wanted) continue;
      hint.store(i, std::memory_order_relaxed);
      return entries_[i].object;
    }
    for (auto& e : entries_)
      if (*e.type == wanted) return e.object;
    return nullptr;
  }

  struct Entry {
    const std::type_info* type;
    void* object;
    std::function<void()> destroy;
  };
  std::vector<Entry> entries_;
};

}  // namespace vemble::plat
