/*
 * Keeps named image stamps and handwritten signatures in two JSON files, and cuts stamp pictures
 * out of page pixels. Both stores hold no list in memory: a change loads the file, edits the list
 * and writes it whole. Before writing they read the file once more, to learn whether what is there
 * is damaged. The cutting part finds the bounds of everything that is not light, adds a margin and
 * encodes the crop as PNG, with light pixels cleared or kept.
 */
#include "data/anmerkungen/bild_stempel.h"

#include "kern/fehler.h"
#include "kern/json_ablage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace velmor {

namespace {

using Json = nlohmann::ordered_json;
using namespace json_ablage;

}  // namespace

Json BildStempel::toJson() const {
    Json j = Json::object();
    j["name"] = name.toStdString();
    j["png"] = png.toBase64().toStdString();
    return j;
}

std::optional<BildStempel> BildStempel::fromJson(const Json& map) {
    if (!map.is_object())
        return std::nullopt;
    const auto n = map.find("name");
    const auto p = map.find("png");
    if (n == map.end() || p == map.end() || !n->is_string() || !p->is_string())
        return std::nullopt;
    const std::string& b64 = p->get_ref<const std::string&>();
    // Strict decoding: the lenient default skips invalid characters and would yield a picture with
    // altered bytes.
    const auto dekodiert = QByteArray::fromBase64Encoding(QByteArray::fromStdString(b64),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!dekodiert)
        return std::nullopt;
    return BildStempel{QString::fromStdString(n->get_ref<const std::string&>()), *dekodiert};
}

BildStempelSpeicher& BildStempelSpeicher::instanz() {
    static BildStempelSpeicher speicher;
    return speicher;
}

QString BildStempelSpeicher::datei() const { return speicherDatei(_ordner, QStringLiteral("bildstempel.json")); }

// Separates two cases that laden() merges: a missing file is a valid empty list, while one that is
// too large, cannot be opened or is no JSON array gives none.
std::optional<QList<BildStempel>> BildStempelSpeicher::_lesen() const {
    QFile f(datei());
    if (!f.exists())
        return QList<BildStempel>{};
    if (f.size() > hoechstGroesse || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    const Json wurzel = json_ablage::lesen(bytes);
    if (wurzel.is_discarded() || !wurzel.is_array())
        return std::nullopt;
    QList<BildStempel> liste;
    for (const Json& e : wurzel)
        if (auto s = BildStempel::fromJson(e))
            liste << std::move(*s);
    return liste;
}

QList<BildStempel> BildStempelSpeicher::laden() const { return _lesen().value_or(QList<BildStempel>{}); }

void BildStempelSpeicher::speichern(const QList<BildStempel>& liste) const {
    Json a = Json::array();
    for (const BildStempel& s : liste)
        a.push_back(s.toJson());
    // The flag is true only for a file that exists but gives no list; a missing file does not
    // count as damaged.
    speicherSchreiben(datei(), !_lesen(), a, QStringLiteral("Bildstempel ließen sich nicht speichern"));
}

void BildStempelSpeicher::hinzufuegen(const BildStempel& stempel) const {
    QList<BildStempel> liste = laden();
    // A replaced stamp moves to the end: adding A to A, B, C gives B, C, A.
    liste.removeIf([&](const BildStempel& s) { return s.name == stempel.name; });
    liste << stempel;
    speichern(liste);
}

void BildStempelSpeicher::entfernen(const QString& name) const {
    QList<BildStempel> liste = laden();
    liste.removeIf([&](const BildStempel& s) { return s.name == name; });
    speichern(liste);
}

QString UnterschriftenSpeicher::datei() const {
    return speicherDatei(_ordner, QStringLiteral("unterschriften.json"));
}

// Collects what can be read and notes in `heil` whether anything was lost. laden() uses the list,
// speichern() only the flag.
UnterschriftenSpeicher::Gelesen UnterschriftenSpeicher::_lesen() const {
    QFile f(datei());
    if (!f.exists())
        return {};
    if (f.size() > hoechstGroesse || !f.open(QIODevice::ReadOnly))
        return {.heil = false};
    const QByteArray bytes = f.readAll();
    const ArrayTeile teile = arrayTeilen(bytes);
    // The array is split into elements before parsing, so one broken element or a cut at the end
    // does not cost the others. The flag starts with whether the split covered the whole file, and
    // can only turn false afterwards.
    Gelesen gelesen{.heil = teile.ganz};
    for (const QByteArrayView e : teile.elemente) {
        const Json j = json_ablage::lesen(e);
        try {
            // Thrown so that broken JSON and an entry that does not convert take the same path:
            // skipped, with the flag cleared.
            if (j.is_discarded())
                throw FormatFehler(QStringLiteral("Unterschrift: kein JSON-Objekt"));
            gelesen.liste << Unterschrift::fromJson(j);
        } catch (const FormatFehler&) {
            gelesen.heil = false;
        }
    }
    return gelesen;
}

QList<Unterschrift> UnterschriftenSpeicher::laden() const { return _lesen().liste; }

void UnterschriftenSpeicher::speichern(const QList<Unterschrift>& liste) const {
    Json a = Json::array();
    for (const Unterschrift& u : liste)
        a.push_back(u.toJson());
    speicherSchreiben(datei(), !_lesen().heil, a, QStringLiteral("Unterschriften ließen sich nicht speichern"));
}

namespace bild_stempel {

std::optional<QByteArray> stempelAusPixeln(const QByteArray& pixel, int breite, int hoehe, bool weissTransparent) {
    // The product is computed in 64 bits, since width × height × 4 can exceed an int for large
    // pages.
    if (breite <= 0 || hoehe <= 0 || pixel.size() < qint64(breite) * hoehe * 4)
        return std::nullopt;
    const auto* d = reinterpret_cast<const uchar*>(pixel.constData());
    // Light means nearly transparent, or all three colours at least 235. A pale yellow of 240,
    // 240, 200 still counts as content because of its one darker channel.
    auto hell = [&](int x, int y) {
        const uchar* p = d + (qint64(y) * breite + x) * 4;
        return p[3] < 16 || (p[0] >= 235 && p[1] >= 235 && p[2] >= 235);
    };
    // Starts with inverted bounds, so the first content pixel sets all four. If x1 is still -1
    // afterwards, there was none.
    int x0 = breite, y0 = hoehe, x1 = -1, y1 = -1;
    for (int y = 0; y < hoehe; ++y)
        for (int x = 0; x < breite; ++x)
            if (!hell(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return std::nullopt;
    // Half a percent of the longer side, at least 2 pixels: 15 for a page of 2000 × 3000. The
    // clamps below keep the crop inside the page.
    const int m = std::max(2, int(std::lround(0.005 * std::max(breite, hoehe))));
    x0 = std::max(0, x0 - m);
    y0 = std::max(0, y0 - m);
    x1 = std::min(breite - 1, x1 + m);
    y1 = std::min(hoehe - 1, y1 + m);
    // Blue, green, red, alpha in memory is ARGB32 on a little-endian machine;
    // copy the crop row by row so the page bytes stay untouched.
    QImage bild(x1 - x0 + 1, y1 - y0 + 1, QImage::Format_ARGB32);
    for (int y = y0; y <= y1; ++y) {
        auto* zeile = reinterpret_cast<quint32*>(bild.scanLine(y - y0));
        for (int x = x0; x <= x1; ++x) {
            const uchar* p = d + (qint64(y) * breite + x) * 4;
            // Uses the same test as the search for the bounds, so light areas inside the drawing
            // turn transparent as well. Otherwise the page's own alpha is kept.
            const uchar a = weissTransparent && hell(x, y) ? 0 : p[3];
            zeile[x - x0] = qRgba(p[2], p[1], p[0], a);
        }
    }
    QByteArray png;
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    if (!bild.save(&puffer, "PNG"))
        return std::nullopt;
    return png;
}

QFuture<std::pair<std::optional<QByteArray>, std::optional<QByteArray>>> stempelVarianten(const QByteArray& pixel,
                                                                                      int breite, int hoehe) {
    // Copies the bytes for real. A plain QByteArray copy would only share them, and could point
    // into a page buffer that its owner frees while the worker runs.
    QByteArray kopie(pixel.constData(), pixel.size());
    return QtConcurrent::run([kopie = std::move(kopie), breite, hoehe] {
        // The flag does not affect the bounds, so both pictures have the same size and lie exactly
        // over each other.
        return std::pair{stempelAusPixeln(kopie, breite, hoehe, true), stempelAusPixeln(kopie, breite, hoehe, false)};
    });
}

}  // namespace bild_stempel

}  // namespace velmor
