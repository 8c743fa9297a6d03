#include "base/Text.h"

#include <QChar>
#include <QCollator>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTextBoundaryFinder>

#include <memory>
#include <vector>

namespace vemble::text {

namespace {

QString toQ(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStd(const QString& s) {
  QByteArray utf8 = s.toUtf8();
  return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// The scripts Qt's boundary finder tailors for grapheme clusters. Its tailoring runs over the whole
// script run, and a run takes in the common characters after it: an emoji after "क" comes out cut
// into single UTF-16 units.
bool tailoredScript(QChar::Script s) {
  switch (s) {
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
      return true;
    default:
      return false;
  }
}

// Calls fn(start, end) for each grapheme of q (UTF-16 offsets) until fn answers false. Between two
// characters of one tailored script the tailored boundaries hold (conjuncts stay whole); anywhere
// else the plain extended grapheme cluster rules do, found in a copy where every character of a
// tailored script stands in as a plain letter or mark of the same length.
template <class Fn>
void forEachGrapheme(const QString& q, Fn fn) {
  const qsizetype n = q.size();
  std::vector<char> tailored(static_cast<size_t>(n) + 1, 0), plain(static_cast<size_t>(n) + 1, 0);
  std::vector<QChar::Script> scriptAt(static_cast<size_t>(n) + 1, QChar::Script_Common);
  QString stand = q;
  bool anyTailored = false;
  QChar::Script previous = QChar::Script_Common;
  for (qsizetype i = 0; i < n;) {
    const bool pair = i + 1 < n && q[i].isHighSurrogate() && q[i + 1].isLowSurrogate();
    const char32_t c = pair ? QChar::surrogateToUcs4(q[i], q[i + 1]) : q[i].unicode();
    QChar::Script script = QChar::script(c);
    if (script == QChar::Script_Inherited) script = previous;  // a mark takes its base's script
    scriptAt[static_cast<size_t>(i)] = previous = script;
    if (tailoredScript(script)) {
      anyTailored = true;
      const auto category = QChar::category(c);
      const bool mark = category == QChar::Mark_NonSpacing ||
                        category == QChar::Mark_SpacingCombining ||
                        category == QChar::Mark_Enclosing;
      if (pair) {
        const char32_t standIn = mark ? U'\U0001D167' : U'\U00010000';
        stand[i] = QChar::highSurrogate(standIn);
        stand[i + 1] = QChar::lowSurrogate(standIn);
      } else {
        stand[i] = mark ? QChar(0x0300) : QChar(u'a');
      }
    }
    i += pair ? 2 : 1;
  }
  auto mark = [](const QString& text, std::vector<char>& at) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype e = finder.toNextBoundary(); e != -1; e = finder.toNextBoundary())
      at[static_cast<size_t>(e)] = 1;
  };
  mark(stand, plain);
  if (anyTailored) mark(q, tailored);
  qsizetype start = 0;
  QChar::Script left = QChar::Script_Common;
  for (qsizetype i = 0; i < n;) {
    const bool pair = i + 1 < n && q[i].isHighSurrogate() && q[i + 1].isLowSurrogate();
    const QChar::Script right = scriptAt[static_cast<size_t>(i)];
    if (i > 0) {
      const bool sameTailored = left == right && tailoredScript(left);
      if ((sameTailored ? tailored : plain)[static_cast<size_t>(i)]) {
        if (!fn(start, i)) return;
        start = i;
      }
    }
    left = right;
    i += pair ? 2 : 1;
  }
  if (n > 0) fn(start, n);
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
    cached = std::make_unique<Cached>(Cached{current, QCollator(collation)});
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

bool isLetterOrNumber(char32_t c) {
  return QChar::isLetterOrNumber(c);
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
