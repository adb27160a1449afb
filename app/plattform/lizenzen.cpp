/*
 * Builds the licence list from fixed resource entries followed by those in one process-wide list,
 * which registrieren fills and eintraege copies. Each entry carries a function, so a resource is
 * opened only when that function is called.
 */
#include "plattform/lizenzen.h"

#include <QFile>

namespace velmor::lizenzen {

namespace {

QList<LizenzEintrag>& registriert() {
    static QList<LizenzEintrag> liste;
    return liste;
}

LizenzEintrag ausRessource(const QString& paket, const QString& datei) {
    const QString pfad = QStringLiteral(":/assets/lizenzen/") + datei;
    // The path is captured by value because the function outlives this call.
    return {paket, [pfad] { return ressourceText(pfad); }};
}

}  // namespace

void registrieren(const QString& paket, std::function<QString()> text) {
    for (LizenzEintrag& e : registriert())
        if (e.paket == paket) {
            // Replacing in place keeps the position: A, B, then A again still lists A before B.
            e.text = std::move(text);
            return;
        }
    registriert().append({paket, std::move(text)});
}

QList<LizenzEintrag> eintraege() {
    QList<LizenzEintrag> alle = {
        ausRessource(QStringLiteral("PDFium"), QStringLiteral("pdfium.txt")),
        ausRessource(QStringLiteral("Qt"), QStringLiteral("qt.txt")),
        ausRessource(QStringLiteral("OpenSSL"), QStringLiteral("openssl.txt")),
        ausRessource(QStringLiteral("nlohmann/json"), QStringLiteral("nlohmann_json.txt")),
        ausRessource(QStringLiteral("zlib"), QStringLiteral("zlib.txt")),
    };
    alle += registriert();
    return alle;
}

QString ressourceText(const QString& pfad) {
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

}  // namespace velmor::lizenzen
