#include "data/anmerkungen/unterschrift.h"

#include "data/anmerkungen/bild_laden.h"
#include "kern/fehler.h"
#include "kern/pdf_geometrie.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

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
            // A point is a fraction of the box; a hand-edited store may
            // hold any number, which would reach far beyond the page.
            punkte << PdfPunkt{std::clamp(p[0].get<double>(), 0.0, 1.0), std::clamp(p[1].get<double>(), 0.0, 1.0)};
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
    // The box has the shape of a drawing or a cleared picture: at most
    // `hoechsteKante` times as wide as high or the other way round. No
    // shape at all reads as a square, as the painters take it.
    const double gelesen = v->get<double>();
    const double verhaeltnis = gelesen > 0 ? std::clamp(gelesen, 1.0 / hoechsteKante, double(hoechsteKante)) : 1.0;
    return Unterschrift{.striche = std::move(striche), .verhaeltnis = verhaeltnis, .png = std::move(png)};
}

namespace {

// The size a picture is cleared at: whole up to the longest edge, else that
// edge (the height when it is taller than wide) brought to it, aspect kept.
QSize klaerGroesse(QSize groesse) {
    const int kante = Unterschrift::hoechsteKante;
    if (std::max(groesse.width(), groesse.height()) <= kante)
        return groesse;
    const bool hoch = groesse.width() < groesse.height();
    const double faktor = double(kante) / (hoch ? groesse.height() : groesse.width());
    return hoch ? QSize(std::max(1, int(std::lround(groesse.width() * faktor))), kante)
                : QSize(kante, std::max(1, int(std::lround(groesse.height() * faktor))));
}

// The one decoder for pictures of signatures: upright by the file's EXIF
// orientation, and reduced while decoding when the picture is larger than
// the clearing needs (a phone photo then never lies in memory whole).
QImage dekodieren(const QByteArray& datei) {
    QBuffer puffer;
    puffer.setData(datei);
    puffer.open(QIODevice::ReadOnly);
    QImageReader leser(&puffer);
    leser.setAutoTransform(true);
    const QSize groesse = leser.size();
    if (groesse.isValid() && klaerGroesse(groesse) != groesse)
        leser.setScaledSize(klaerGroesse(groesse));
    return leser.read();
}

}  // namespace

QFuture<std::optional<Unterschrift>> Unterschrift::ausBild(const QByteArray& datei) {
    QByteArray kopie(datei.constData(), datei.size());
    return QtConcurrent::run([kopie = std::move(kopie)]() -> std::optional<Unterschrift> {
        const QImage bild = dekodieren(kopie);
        if (bild.isNull())
            return std::nullopt;
        return _freistellen(bild);
    });
}

std::optional<Unterschrift> Unterschrift::_freistellen(const QImage& eingang) {
    if (eingang.isNull())
        return std::nullopt;
    QImage bild = eingang;
    if (const QSize ziel = klaerGroesse(bild.size()); ziel != bild.size())
        bild = bild.scaled(ziel, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Straight (not premultiplied) channels: the ink keeps its colour and
    // only its alpha changes.
    bild = bild.convertToFormat(QImage::Format_RGBA8888);
    const int w = bild.width(), h = bild.height();
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        uchar* p = bild.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            // Light paper (luminance 215 and above) vanishes, ink at 130 and
            // below keeps its alpha, the grey between fades linearly.
            const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            const double t = std::clamp((215.0 - l) / 85.0, 0.0, 1.0);
            const int alpha = int(std::lround(t * p[3]));
            p[3] = uchar(alpha);
            if (alpha >= 41) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0)
        return std::nullopt;
    const int rand = int(std::lround(0.03 * std::max(x1 - x0, y1 - y0))) + 2;
    x0 = std::max(0, x0 - rand);
    y0 = std::max(0, y0 - rand);
    x1 = std::min(w - 1, x1 + rand);
    y1 = std::min(h - 1, y1 + rand);
    const QImage ausschnitt = bild.copy(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    QByteArray png;
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    if (!ausschnitt.save(&puffer, "PNG"))
        return std::nullopt;
    return Unterschrift{.verhaeltnis = double(ausschnitt.width()) / ausschnitt.height(), .png = std::move(png)};
}

std::optional<Unterschrift> Unterschrift::ausStrichen(const QList<QList<QPointF>>& striche) {
    qsizetype anzahl = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const auto& strich : striche)
        for (const QPointF& p : strich) {
            if (anzahl++ == 0) {
                minX = maxX = p.x();
                minY = maxY = p.y();
                continue;
            }
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    if (anzahl < 2)
        return std::nullopt;
    // A margin of 3 % of the larger side plus one keeps the pen's width
    // inside the box and makes both sides at least 2, even for a dot.
    const double rand = std::max(maxX - minX, maxY - minY) * 0.03 + 1;
    const double links = minX - rand, oben = minY - rand;
    const double breite = (maxX + rand) - links, hoehe = (maxY + rand) - oben;
    QList<QList<PdfPunkt>> normiert;
    for (const auto& strich : striche) {
        if (strich.isEmpty())
            continue;
        QList<PdfPunkt> punkte;
        punkte.reserve(strich.size());
        for (const QPointF& p : strich)
            punkte << PdfPunkt{(p.x() - links) / breite, (p.y() - oben) / hoehe};
        normiert << std::move(punkte);
    }
    return Unterschrift{.striche = std::move(normiert), .verhaeltnis = breite / hoehe};
}

BildDatenPtr Unterschrift::bild() const {
    if (!png)
        return nullptr;
    return bild_laden::ausBild(QImage::fromData(*png, "PNG"));
}

}  // namespace velmor
