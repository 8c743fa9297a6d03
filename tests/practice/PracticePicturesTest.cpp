/*
 * Checks the practice programs' sheet export and the glow picture drawn behind a window. The sheet
 * tests run the built programs as child processes and inspect the PNG files they leave in a
 * temporary folder, or draw a sheet picture in this process. The glow tests compare renders made
 * directly with those made through kept buffers, through the shared cache and on a worker thread.
 * That cache and the global thread pool outlive a test, so tests clear the cache first and put the
 * pool's thread count back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRunnable>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <iterator>
#include <string>
#include <vector>

#include "Gallery.h"
#include "practice/Glow.h"
#include "practice/Sheet.h"

namespace vemble::practice {
namespace {

using PracticeCore::Project;

// One light and one dark picture for each of four projects. The order here is not alphabetical, so
// a test that compares it with a folder listing sorts a copy first.
const QStringList kSheetFiles = {
    QStringLiteral("A-light.png"),     QStringLiteral("A-dark.png"),
    QStringLiteral("B-light.png"),     QStringLiteral("B-dark.png"),
    QStringLiteral("New-light.png"),   QStringLiteral("New-dark.png"),
    QStringLiteral("Notes-light.png"), QStringLiteral("Notes-dark.png")};

// Runs a built practice program with the arguments; its exit code.
int runProgram(const QString& program, const QStringList& args, const QString& cwd = {}) {
  // -1 stands for a program that did not start, crashed or ran past two minutes, so none of these
  // can pass for exit code 0.
  QProcess p;
  p.setProgram(QStringLiteral(VEMBLE_PRACTICE_BIN) + "/" + program);
  p.setArguments(args);
  if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start();
  if (!p.waitForFinished(120000)) {
    p.kill();
    // The second wait lets the killed child end before p is destroyed.
    p.waitForFinished();
    return -1;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(PracticeSheet, EveryBuildWritesTheEightPicturesHeadless) {
  test::ensureGuiApp();
  for (const QString& program :
       {QStringLiteral("vemble-practice-notes"), QStringLiteral("vemble-practice-code"),
        QStringLiteral("vemble-practice-browser")}) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A relative folder is taken from the working directory.
    QDir(dir.path()).mkdir(QStringLiteral("sheet"));
    ASSERT_EQ(
        runProgram(program, {QStringLiteral("-renderSheet"), QStringLiteral("sheet")}, dir.path()),
        0)
        << program.toStdString();
    const QDir out(dir.path() + "/sheet");
    // The whole listing is compared, so a stray extra file fails the test just as a missing one
    // does.
    QStringList written = out.entryList(QDir::Files, QDir::Name);
    QStringList want = kSheetFiles;
    want.sort();
    EXPECT_EQ(written, want) << program.toStdString();
    for (const QString& f : kSheetFiles) {
      // A file that is missing or unreadable loads as a null image of size 0 x 0, so the size
      // check covers that too.
      QImage img(out.filePath(f));
      EXPECT_EQ(img.size(), QSize(1160, 880)) << f.toStdString();
    }
    if (program.endsWith(QStringLiteral("notes"))) {
      for (const QString& f : kSheetFiles) {
        QString stem = f;
        // Drops ".png": "A-light.png" is compared with the gallery picture
        // "practice-sheet-A-light".
        stem.chop(4);
        test::expectMatchesGallery(QImage(out.filePath(f)), "practice-sheet-" + stem.toStdString());
      }
    }
  }
}

TEST(PracticeSheet, ASecondExportReplacesAndAMissingFolderWritesNothing) {
  test::ensureGuiApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.path() + "/A-dark.png";
  {
    // An 8 x 8 picture under a name the export uses: if the export left existing files alone, the
    // size read back would still be 8 x 8.
    QImage stale(8, 8, QImage::Format_RGB32);
    stale.fill(Qt::red);
    ASSERT_TRUE(stale.save(file));
  }
  ASSERT_EQ(runProgram(QStringLiteral("vemble-practice-code"),
                       {QStringLiteral("-renderSheet"), dir.path()}),
            0);
  EXPECT_EQ(QImage(file).size(), QSize(1160, 880));

  // The export is expected to end with 0 here as well, so the exit code doesn't tell whether
  // anything was written. Looking for "no", the topmost missing folder, shows that no part of the
  // path was created.
  const QString missing = dir.path() + "/no/such/folder";
  EXPECT_EQ(
      runProgram(QStringLiteral("vemble-practice-code"), {QStringLiteral("-renderSheet"), missing}),
      0);
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/no"));
}

// The backdrop and the ink follow each picture's own scheme.
TEST(PracticeSheet, BackdropAndInkFollowTheScheme) {
  test::ensureGuiApp();
  struct Case {
    Project project;
    bool dark;
    int backdrop;
  };
  const Case cases[] = {
      {Project::a, false, 217}, {Project::a, true, 31}, {Project::fresh, true, 31}};
  for (const Case& c : cases) {
    QImage img = renderSheetPicture(c.project, c.dark);
    ASSERT_EQ(img.size(), QSize(1160, 880));
    // The two points lie 10 pixels in from opposite corners, outside the drawn window, and the red
    // channel alone stands for the grey level.
    EXPECT_EQ(qRed(img.pixel(10, 10)), c.backdrop);
    EXPECT_EQ(qRed(img.pixel(1150, 870)), c.backdrop);
  }
  // A new window has dots but no title: the title's place shows only the view behind it.
  QImage fresh = renderSheetPicture(Project::fresh, false);
  QImage notes = renderSheetPicture(Project::n, false);
  // Counts dark pixels in the title's place. The factor 2 turns layout units into pixels, so the
  // area is x 252 to 359 and y 116 to 141. Both pictures use the light scheme, where the title's
  // ink is dark and falls below grey 120.
  auto darkPixels = [](const QImage& img) {
    int n = 0;
    for (int y = 2 * (40 + 18); y < 2 * (40 + 31); ++y)
      for (int x = 2 * (40 + 86); x < 2 * (40 + 140); ++x)
        if (qGray(img.pixel(x, y)) < 120) ++n;
    return n;
  };
  EXPECT_EQ(darkPixels(fresh), 0);
  EXPECT_GT(darkPixels(notes), 20);
}

TEST(PracticeGlowPicture, SizesAndTheSamePixelsEveryRun) {
  test::ensureGuiApp();
  // A width of 16 pixels gives no picture even with ample height, while 17 x 17 does, so the limit
  // lies between the two.
  EXPECT_TRUE(renderGlow(Project::a, true, 16, 400, 1).isNull());
  EXPECT_FALSE(renderGlow(Project::a, true, 17, 17, 1).isNull());
  const QImage one = renderGlow(Project::b, true, 300, 200, 2);
  const QImage two = renderGlow(Project::b, true, 300, 200, 2);
  ASSERT_EQ(one.size(), QSize(300, 200));
  EXPECT_EQ(one, two);
  // The glow rises from the bottom-right corner: brighter there than at the top-left.
  const QImage light = renderGlow(Project::n, false, 400, 300, 1);
  auto sum = [](QRgb p) { return qRed(p) + qGreen(p) + qBlue(p); };
  // The light look must only differ between the corners; being brighter at the bottom right is
  // asked of the dark picture.
  EXPECT_NE(light.pixel(395, 295), light.pixel(5, 5));
  EXPECT_GT(sum(one.pixel(295, 195)), sum(one.pixel(5, 5)));
  // The top-left corner is the bare surface.
  const QColor surface = glowSurface(true);
  EXPECT_NEAR(qRed(one.pixel(0, 0)), surface.red(), 2);
}

// Buffers handed on from one picture to the next hold the last one's samples: nothing of it may
// show through, whatever size, look or project came before.
TEST(PracticeGlowPicture, ARunThatKeepsItsBuffersDrawsWhatSinglePicturesDraw) {
  test::ensureGuiApp();
  struct Job {
    Project project;
    bool dark;
    int w, h;
  };
  // Neighbouring jobs change one thing or several: smaller, then the same size with another
  // project and look, then wider but lower, then narrow and tall, then large again. Leftover
  // samples from any of these steps would differ from the picture drawn alone.
  const Job jobs[] = {{Project::b, true, 420, 300}, {Project::a, false, 300, 200},
                      {Project::n, true, 300, 200}, {Project::fresh, false, 520, 90},
                      {Project::a, true, 64, 380},  {Project::b, false, 420, 300}};
  std::vector<QImage> alone;
  for (const Job& j : jobs) alone.push_back(renderGlow(j.project, j.dark, j.w, j.h, 2));
  // Created after the single pictures, so those are drawn without it; it must live until the loop
  // ends for the buffers to pass from job to job.
  const GlowBuffersKept kept;
  for (size_t i = 0; i < std::size(jobs); ++i)
    EXPECT_EQ(renderGlow(jobs[i].project, jobs[i].dark, jobs[i].w, jobs[i].h, 2), alone[i])
        << "picture " << i;
}

TEST(PracticeGlowPicture, CachedByPixelsNotByScale) {
  test::ensureGuiApp();
  GlowPictures& pictures = GlowPictures::shared();
  pictures.clear();
  // 250 x 180 at scale 2 and 500 x 360 at scale 1 are the same 500 x 360 pixels. Equal cache keys
  // mean both images share the same data, not just equal pixels.
  const QImage first = pictures.image(Project::a, false, QSizeF(250, 180), 2);
  const QImage same = pictures.image(Project::a, false, QSizeF(500, 360), 1);
  EXPECT_EQ(first.size(), QSize(500, 360));
  EXPECT_EQ(first.cacheKey(), same.cacheKey());
  // 8 at scale 2 is 16 pixels wide, which is at the size that gives no picture.
  EXPECT_TRUE(pictures.image(Project::a, false, QSizeF(8, 200), 2).isNull());
}

TEST(PracticeGlowPicture, AWindowGetsItsPictureFromAWorkerThread) {
  test::ensureGuiApp();
  GlowPictures& pictures = GlowPictures::shared();
  pictures.clear();
  int arrived = 0;
  // Their addresses tell the two waiting views apart; the values don't matter.
  const int one = 1, two = 2;
  EXPECT_TRUE(pictures.imageLater(Project::n, true, QSizeF(200, 150), 1, &one, [&] { ++arrived; })
                  .isNull());
  // A second view asking while it renders waits for the same picture.
  EXPECT_TRUE(pictures.imageLater(Project::n, true, QSizeF(200, 150), 1, &two, [&] { ++arrived; })
                  .isNull());
  QElapsedTimer t;
  t.start();
  // Events must be processed here for the callbacks to arrive. The limit of 60 seconds turns a
  // lost callback into a failed check instead of a hang.
  while (arrived < 2 && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(arrived, 2);
  const QImage cached = pictures.imageLater(Project::n, true, QSizeF(200, 150), 1, &one, [] {});
  EXPECT_EQ(cached, renderGlow(Project::n, true, 200, 150, 1));
}

// A window dragged larger asks for a picture at every size it passes: only the size it ends at is
// rendered, and a view that goes away stops waiting.
TEST(PracticeGlowPicture, AResizeRendersOnlyTheSizeItEndsAt) {
  test::ensureGuiApp();
  GlowPictures& pictures = GlowPictures::shared();
  pictures.clear();
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  pool->setMaxThreadCount(1);
  // The pool's one thread is busy while the sizes come in.
  QSemaphore busy, release;
  pool->start(QRunnable::create([&] {
    busy.release();
    release.acquire();
  }));
  // Waits until the blocking task really holds the one thread, so no render can begin before all
  // sizes are asked for. The checks up to the release are EXPECT, because returning early would
  // destroy semaphores the task still uses.
  busy.acquire();
  const int view = 0, gone = 0;
  int arrived = 0;
  // One view asks four times, so each request should replace the one before and leave 230 x 150 as
  // the size to render.
  for (int w : {200, 210, 220, 230})
    EXPECT_TRUE(pictures.imageLater(Project::b, false, QSizeF(w, 150), 1, &view, [&] { ++arrived; })
                    .isNull());
  EXPECT_TRUE(pictures.imageLater(Project::a, false, QSizeF(300, 200), 1, &gone, [] {}).isNull());
  pictures.forget(&gone);
  release.release();
  QElapsedTimer t;
  t.start();
  while (arrived < 1 && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  // Lets the pool finish and then delivers whatever is still queued, so a surplus callback or
  // picture would show up in the checks below.
  pool->waitForDone();
  QCoreApplication::processEvents();
  pool->setMaxThreadCount(threads);
  EXPECT_EQ(arrived, 1);
  EXPECT_TRUE(pictures.cached(Project::b, false, QSizeF(230, 150), 1));
  for (int w : {200, 210, 220})
    EXPECT_FALSE(pictures.cached(Project::b, false, QSizeF(w, 150), 1)) << w;
  EXPECT_FALSE(pictures.cached(Project::a, false, QSizeF(300, 200), 1));
}

}  // namespace
}  // namespace vemble::practice

// Fontconfig keeps its caches for the whole process.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by name, hence the C linkage, and leaves out leaks whose
  // stack matches the pattern.
  return "leak:libfontconfig\n";
}
