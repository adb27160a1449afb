#include "data/anmerkungen/unterschrift.h"

#include "data/anmerkungen/bild_laden.h"
#include "kern/fehler.h"
#include "kern/pdf_geometrie.h"

#include <QImage>

#include <nlohmann/json.hpp>

namespace velmor {

using Json = nlohmann::ordered_json;

namespace {

[[noreturn]] void typFehler(const char* schluessel) {
    throw FormatFehler(QStringLiteral("Unterschrift: \"{0}\" fehlt oder hat den falschen Typ"),
                       {QString::fromLatin1(schluessel)});
}

}  // namespace

Json Unterschrift::toJson() const {
    Json j = Json::object();
    j["verhaeltnis"] = verhaeltnis;
    if (png)
        j["png"] = png->toBase64().toStdString();
    Json alle = Json::array();
    for (const auto& strich : striche) {
        Json punkte = Json::array();
        for (const PdfPunkt& p : strich)
            punkte.push_back(Json::array({pdf_geometrie::gerundet(p.x, 4), pdf_geometrie::gerundet(p.y, 4)}));
        alle.push_back(std::move(punkte));
    }
    j["striche"] = std::move(alle);
    return j;
}

Unterschrift Unterschrift::fromJson(const Json& j) {
    if (!j.is_object())
        throw FormatFehler(QStringLiteral("Unterschrift: kein JSON-Objekt"));
    const auto s = j.find("striche");
    if (s == j.end() || !s->is_array())
        typFehler("striche");
    QList<QList<PdfPunkt>> striche;
    striche.reserve(qsizetype(s->size()));
    for (const Json& strich : *s) {
        if (!strich.is_array())
            typFehler("striche");
        QList<PdfPunkt> punkte;
        punkte.reserve(qsizetype(strich.size()));
        for (const Json& p : strich) {
            if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
                typFehler("striche");
            punkte << PdfPunkt{p[0].get<double>(), p[1].get<double>()};
        }
        striche << punkte;
    }
    const auto v = j.find("verhaeltnis");
    if (v == j.end() || !v->is_number())
        typFehler("verhaeltnis");
    std::optional<QByteArray> png;
    if (const auto b = j.find("png"); b != j.end() && b->is_string()) {
        const std::string& text = b->get_ref<const std::string&>();
        auto dekodiert = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
        if (!dekodiert)
            typFehler("png");
        png = *dekodiert;
    }
    return Unterschrift{.striche = std::move(striche), .verhaeltnis = v->get<double>(), .png = std::move(png)};
}

BildDatenPtr Unterschrift::bild() const {
    if (!png)
        return nullptr;
    return bild_laden::ausBild(QImage::fromData(*png, "PNG"));
}

}  // namespace velmor
