#pragma once
// Text sources that become PDFs: web addresses and pages, HTML and RTF.

#include <QFuture>
#include <QString>
#include <QUrl>
#include <optional>

namespace velmor::text_umwandeln {

// The reduced, Markdown-like text of a web page and its title (empty when
// the page has none).
struct MarkdownSeite {
    QString text;
    QString titel;

    bool operator==(const MarkdownSeite&) const = default;
};

// The web address the user meant by the typed text, or none: trimmed,
// without blanks, "https://" put in front when no http or https scheme is
// given, and with a host that contains a dot.
std::optional<QUrl> webAdresse(const QString& eingabe);

// A page body beyond this many bytes is refused: a larger announced
// length before the body comes, a longer body once it passes the mark.
inline constexpr qint64 maxSeitenBytes = 5 * 1024 * 1024;
// The whole load must end within this time.
inline constexpr int zeitSekunden = 20;

// The page's HTML text; only http and https. The character set comes from
// the response's content type alone (Latin-1 and Windows-1252 byte for
// byte, everything else UTF-8). Fails with FormatFehler "Seite größer als
// 5 MB", ZustandsFehler "HTTP <status>" for any status but 200, or the
// network's failure. Runs on the calling thread's event loop.
QFuture<QString> webseiteLaden(const QUrl& adresse);

// The page text with headings ("#" marks), bold runs ("**"), list items
// ("- "), breaks, blocks and table cells kept, and the title. Only the
// first main, article or body element is read; scripts, styles, forms,
// navigation and the like are left out. One pass of an HTML parser: time
// stays linear in the input, however its tags are left open. Any thread.
MarkdownSeite htmlZuMarkdown(const QString& html);

// The plain text of an RTF document; input that is no RTF fails with
// FormatFehler.
QString rtfZuText(const QString& rtf);

// How the bytes of a text file are read: UTF-16 after its byte-order mark,
// UTF-8 when the bytes are UTF-8 (a few damaged bytes among many sequences
// included), else Latin-1, the code page of older files of the Western
// languages.
enum class TextKodierung { utf8, utf16le, utf16be, latin1 };
TextKodierung kodierungVon(const QByteArray& bytes);

// The bytes as text in the encoding kodierungVon finds: UTF-8 and UTF-16
// with malformed sequences replaced by U+FFFD and the byte-order mark
// dropped; Latin-1 with the characters Windows puts at 0x80 … 0x9F (€, the
// typographic quotes and dashes) where it has them.
QString textDekodieren(const QByteArray& bytes);

// The file's text, decoded as textDekodieren does; none when the bytes are
// no text: a zero byte outside UTF-16, more than one in ten characters that
// no text holds (malformed sequences, control characters other than tab,
// line and page breaks), or, read as Latin-1, more signs of the upper half
// (accented letters aside) than other characters, as in office documents,
// archives and pictures.
std::optional<QString> alsText(const QByteArray& bytes);

}  // namespace velmor::text_umwandeln
