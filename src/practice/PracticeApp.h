#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QToolBar>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/host/PracticeBus.h"
#include "platform/host/UniqueFd.h"
#include "practice/core/PracticeCore.h"

namespace vemble::practice {

using PracticeCore::Flavour;
using PracticeCore::Project;

// The content of a practice window: its project view, repainted when the glow picture arrives.
class ProjectWidget final : public QWidget {
 public:
  ProjectWidget(Project project, bool dark, QWidget* parent = nullptr);
  ~ProjectWidget() override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Project project_;
  bool dark_;
};

// A project window; closing hides it (the window object and its last frame stay).
class ProjectWindow final : public QMainWindow {
  Q_OBJECT

 public:
  ProjectWindow(Project project, bool dark, bool browserBar);
  Project project() const { return project_; }

 Q_SIGNALS:
  void willClose();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  Project project_;
};

// One practice program: its windows, its menus, the watch on the Vemble that started it and its
// side of the messages with it.
class PracticeApp final : public QObject {
 public:
  struct Options {
    Flavour flavour;
    std::optional<long long> vemblePID;
    std::optional<std::string> appearance;
  };
  explicit PracticeApp(Options options);
  ~PracticeApp() override;
  // The launch sequence; false when the program must end at once (its parent is already gone).
  bool launch();

  void announce();
  void restore(const QVariantMap& info);
  void newWindow();

 private:
  bool watchParent();
  void received(const plat::host::PracticeBus::Message& m);
  bool fromParent(long long senderPid) const;
  ProjectWindow* add(Project project, const QRect& frame);
  ProjectWindow* makeWindow(Project project, const QRect& frame);
  void makeMenu(ProjectWindow* w);
  void announceWhenShown(int tries);
  QRect toScreen(const ScreenRect& upFrame) const;
  std::optional<ScreenRect> visibleUp() const;

  Options options_;
  bool dark_ = false;
  std::map<Project, QPointer<ProjectWindow>> windows_;
  std::set<Project> closed_;
  std::vector<QPointer<ProjectWindow>> extraWindows_;
  std::optional<int32_t> parent_;
  plat::host::UniqueFd parentFd_;
  std::unique_ptr<QSocketNotifier> parentWatch_;
  std::unique_ptr<plat::host::PracticeBus> bus_;
};

// The program's entry: parses "-vemblePID", "-appearance" and "-renderSheet", then runs.
int practiceMain(Flavour flavour, int argc, char** argv);

}  // namespace vemble::practice
