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

// The page's HTML text; only http and https.
QFuture<QString> webseiteLaden(const QUrl& adresse);

// The page text with headings and lists as Markdown marks, and the title.
MarkdownSeite htmlZuMarkdown(const QString& html);

// The plain text of an RTF document; input that is no RTF fails with
// FormatFehler.
QString rtfZuText(const QString& rtf);

}  // namespace velmor::text_umwandeln
