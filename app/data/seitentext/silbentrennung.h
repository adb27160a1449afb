#pragma once
// German hyphenation with Liang's pattern method: a word may be divided
// where the highest digit that any matching pattern puts between two of its
// letters is odd. The patterns come from the asset
// ":/assets/trennmuster/hyph-de-1996.pat.txt" (licence beside it); any
// pattern set in that format works.
//
// Built once per engine pass from the pattern text; the last instance built
// is kept per thread, so a pass on the engine thread reuses it.

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

namespace velmor {

// A place where a token may be divided: the first piece is the token up to
// `stelle`; `strich` says whether a hyphen is added to it (false right
// after a hyphen the token already holds).
struct TrennStelle {
    int stelle = 0;
    bool strich = true;
    bool operator==(const TrennStelle&) const = default;
};

class Silbentrennung {
public:
    using Zeiger = std::shared_ptr<const Silbentrennung>;

    // The text of the German pattern asset. Fails with DateiFehler when the
    // asset is missing. Reading the compiled-in asset takes well under a
    // millisecond, so the future is already finished.
    static QFuture<QString> musterText();

    // A new instance from a pattern text: UTF-8 decoded text, one pattern
    // per line ("%" starts a comment line, blank lines are skipped), digits
    // between, before or after the letters; "." marks a word boundary.
    static Zeiger ausMustern(const QString& text);

    // The instance this thread built last when it was built from the same
    // text; otherwise a new one, which is kept instead.
    static Zeiger ausText(const QString& text);

    // Positions before which a word of letters may be divided, ascending:
    // at least two letters stay on each side. Words under four letters, with
    // a letter outside a-z, ä, ö, ü, ß, é, è, ê, à, â, ç, ñ (after
    // lower-casing), or with anything but letters get none.
    QList<int> stellen(const QString& wort) const;

    // Break points of a token taken from between the spaces of running
    // text, ascending: each hyphen-separated part that is letters with
    // optional non-letters around them is divided like a word; after each
    // inner hyphen the token may be divided without adding another.
    QList<TrennStelle> stellenImText(const QString& token) const;

    // Pattern letters → one digit value per gap (before, between and after
    // the letters).
    const QHash<QString, QList<int>>& muster() const { return _muster; }
    int laengstesMuster() const { return _laengstesMuster; }

private:
    QHash<QString, QList<int>> _muster;
    int _laengstesMuster = 0;
};

}  // namespace velmor
