#pragma once
// The forms of the active language beyond the words: plural forms of
// counted texts, numbers, dates and file sizes, and names shown on one
// line.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace velmor::sprache {

// The forms of numbers, dates and sizes of the active language (Portuguese
// as spoken in Brazil, English as in the United States).
QLocale locale();

// A text that depends on a count: `formen` holds the German forms, one and
// many, split by "|" ("%n Seite gelöscht|%n Seiten gelöscht"); each table
// gives its language's forms the same way (Turkish one form only). The
// form follows the language's rule (French and Brazilian Portuguese take
// the singular for 0 as well), %n becomes n and {0}, {1}, … the arguments.
QString trn(const QString& formen, qint64 n, const QVariantList& argumente = {});
// The form of `formen` (split by "|") that the language `code` uses for n.
QString mehrzahlForm(const QString& code, const QString& formen, qint64 n);

// A file size for people: bytes below 1 KB, then KB (one decimal below
// 10 KB), from 1 MB on MB with one decimal; the language's decimal sign.
QString groesseText(qint64 bytes);
// A size unit in the active language, named as German writes it: "B",
// "Bytes", "KB" or "MB" (French writes "o", "octets", "Ko", "Mo").
QString einheit(const QString& einheit);
// A whole percentage as the active language writes it: "69 %", and "%69"
// in Turkish.
QString prozentText(qint64 prozent);
// Date (four-digit year) and, with `mitZeit`, the time of day, in the
// active language's short forms, in local time.
QString datumText(const QDateTime& zeit, bool mitZeit = true);
// Date and time of day to the second in the active language's short forms,
// the year without leading zeros, in the zone `zeit` carries (it is not
// turned into local time), for what must name its second, a signature's
// stamp and a timestamp: "05.03.2026 09:07:02", "3/5/2026 9:07:02 AM".
QString datumZeitSekunden(const QDateTime& zeit);

// A name or title as one readable line: tab, line breaks and other control
// characters shown as escapes (\t, \n, \r, \xHH), so that a file name that
// holds them neither breaks a label nor hides them.
QString einzeilig(const QString& text);

// An outside address as a question before it opens names it: decoded, on
// one line (einzeilig), and at most 300 characters long, its start kept
// where the host stands. Line breaks in a file's address could push the
// real host out of sight, and a megabyte-long one would keep the window
// busy laying it out.
QString adresseZumFragen(const QUrl& url);
// A name from a file for a message or a question: a name longer than 80
// characters shows its start and "…", since one a file made a megabyte
// long would keep the window busy laying it out.
QString kurzerName(const QString& name);
// Names for a message or a question, as one line: the first `hoechstens`
// of them, each as kurzerName, joined by `trenner`, followed by " …" when
// there are more.
QString aufzaehlung(const QStringList& namen, qsizetype hoechstens = 8,
                    const QString& trenner = QStringLiteral(", "));

}  // namespace velmor::sprache
