#include "data/umwandlung/text_umwandeln.h"

#include "kern/fehler.h"

namespace velmor::text_umwandeln {

std::optional<QUrl> webAdresse(const QString& eingabe) {
    QString s = eingabe.trimmed();
    if (s.isEmpty() || s.contains(u' '))
        return std::nullopt;
    if (!s.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
        !s.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        s.prepend(QStringLiteral("https://"));
    const QUrl adresse(s, QUrl::StrictMode);
    if (!adresse.isValid() || adresse.host().isEmpty() || !adresse.host().contains(u'.'))
        return std::nullopt;
    return adresse;
}

// The page loader and the HTML and RTF reduction are not part of this build
// yet; the flows report their failure.
namespace {
ZustandsFehler nochNicht() {
    return ZustandsFehler(QStringLiteral("Webseiten und RTF-Dateien können noch nicht umgewandelt werden"));
}
}  // namespace

QFuture<QString> webseiteLaden(const QUrl&) {
    return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(nochNicht()));
}

MarkdownSeite htmlZuMarkdown(const QString&) { throw nochNicht(); }

QString rtfZuText(const QString&) { throw nochNicht(); }

}  // namespace velmor::text_umwandeln
