#include "base/Text.h"

#include <QChar>
#include <QCollator>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTextBoundaryFinder>

#include <memory>

namespace vemble::text {

namespace {

QString toQ(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStd(const QString& s) {
  QByteArray utf8 = s.toUtf8();
  return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// Calls fn(start, end) for each grapheme of q (UTF-16 offsets) until fn answers false.
template <class Fn>
void forEachGrapheme(const QString& q, Fn fn) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, q);
  qsizetype start = 0;
  for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
    if (end == start) continue;
    if (!fn(start, end)) return;
    start = end;
  }
}

// QCollator is not safe to share between threads and is costly to create: one per thread, made
// again when the default locale changes.
QCollator& collator() {
  struct Cached {
    QLocale locale;
    QCollator collator;
  };
  thread_local std::unique_ptr<Cached> cached;
  QLocale current;
  if (!cached || cached->locale != current) {
    QLocale collation = current.language() == QLocale::C
                            ? QLocale(QLocale::English, QLocale::UnitedStates)
                            : current;
    cached = std::make_unique<Cached>(current, QCollator(collation));
    cached->collator.setCaseSensitivity(Qt::CaseInsensitive);
  }
  return cached->collator;
}

}  // namespace

std::string uppercased(std::string_view s) {
  return toStd(toQ(s).toUpper());
}

std::u32string toUtf32(std::string_view s) {
  QList<uint> ucs4 = toQ(s).toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

std::string fromUtf32(std::u32string_view s) {
  return toStd(QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())));
}

std::string fromUtf16(std::u16string_view s) {
  return toStd(QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())));
}

bool isHorizontalSpace(char32_t c) {
  return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isPunctuation(char32_t c) {
  return QChar::isPunct(c);
}

bool isControlCharacter(char32_t c) {
  auto category = QChar::category(c);
  return category == QChar::Other_Control || category == QChar::Other_Format;
}

size_t graphemeCount(std::string_view s) {
  size_t count = 0;
  forEachGrapheme(toQ(s), [&](qsizetype, qsizetype) { return ++count, true; });
  return count;
}

std::vector<std::string> graphemes(std::string_view s) {
  std::vector<std::string> out;
  QString q = toQ(s);
  forEachGrapheme(q, [&](qsizetype start, qsizetype end) {
    out.push_back(toStd(q.mid(start, end - start)));
    return true;
  });
  return out;
}

std::string clipGraphemes(std::string_view s, size_t maxGraphemes) {
  QString q = toQ(s);
  size_t count = 0;
  qsizetype cut = q.size();
  forEachGrapheme(q, [&](qsizetype start, qsizetype) {
    if (count++ < maxGraphemes) return true;
    cut = start;
    return false;
  });
  return cut == q.size() ? toStd(q) : toStd(q.left(cut));
}

std::string lowercased(std::string_view s) {
  return toStd(toQ(s).toLower());
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a == b || toQ(a).toLower() == toQ(b).toLower();
}

int localizedCompare(std::string_view a, std::string_view b) {
  return collator().compare(toQ(a), toQ(b));
}

std::string trimmed(std::string_view s) {
  return toStd(toQ(s).trimmed());
}

}  // namespace vemble::text
