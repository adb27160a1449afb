/*
 * Holds the visible stamp's style as a value, reads and writes it as JSON, and computes where its
 * lines and graphic go. signaturBild supplies the picture, grafikVerhaeltnis derives a
 * width-to-height ratio from it or from the stored signature, and signaturAufbau takes that ratio
 * and returns positions and sizes only; it neither decodes nor paints. Its font sizes rest on
 * helveticaBreite, which measures text from a fixed table without a font engine.
 */
#include "data/signieren/signatur_stil.h"

#include "data/anmerkungen/bild_laden.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "l10n/formen.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace velmor {

namespace {

using Json = nlohmann::ordered_json;

// Indexed by the value of SignaturGrafik, so the order must match the enum: value 2 is
// "unterschrift". The names are stored in files; after renaming one, files that hold the old name
// fall back to the default graphic.
constexpr std::array<const char*, 4> grafikNamen{"keine", "name", "unterschrift", "bild"};

// Helvetica advance widths (thousandths of an em) of the glyphs WinAnsi
// places at 0x20 … 0x7E; the apostrophe is quotesingle, the backquote grave.
constexpr std::array<short, 95> helvetica{
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // 20-2F
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 30-3F
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // 40-4F
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 50-5F
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // 60-6F
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,       // 70-7E
};

// The letters measured as their base letter, so German names set as wide
// as they print.
char32_t grundBuchstabe(char32_t z) {
    switch (z) {
    case U'ä': case U'á': case U'à': case U'â': return U'a';
    case U'ö': case U'ó': case U'ò': case U'ô': return U'o';
    case U'ü': case U'ú': case U'ù': case U'û': return U'u';
    case U'Ä': return U'A';
    case U'Ö': return U'O';
    case U'Ü': return U'U';
    case U'ß': return U'B';
    default: return z;
    }
}

// True for a missing key, null or a text such as "false"; only the JSON value false switches off.
// This suits the switches whose default is on.
bool ausserFalsch(const Json& map, const char* schluessel) {
    const auto it = map.find(schluessel);
    return it == map.end() || !(it->is_boolean() && !it->get<bool>());
}

QString textOderLeer(const Json& map, const char* schluessel) {
    const auto it = map.find(schluessel);
    if (it == map.end() || !it->is_string())
        return {};
    // A line or two of a stamp; a megabyte from an edited file would be laid
    // out again on every keystroke of the signing dialog.
    return QString::fromStdString(it->get_ref<const std::string&>()).left(signatur_stil::hoechstensZeichen);
}

QString zweiStellen(int zahl) { return QStringLiteral("%1").arg(zahl, 2, 10, QLatin1Char('0')); }

}  // namespace

QString signaturGrafikName(SignaturGrafik grafik) {
    return QString::fromLatin1(grafikNamen[static_cast<size_t>(grafik)]);
}

bool SignaturStil::operator==(const SignaturStil& o) const {
    // Equal pointers, both null included, settle it at once. Otherwise both must be set before the
    // contents are compared, so null against a signature is unequal.
    const bool gleicheUnterschrift =
        unterschrift == o.unterschrift || (unterschrift && o.unterschrift && *unterschrift == *o.unterschrift);
    return grafik == o.grafik && beschriftung == o.beschriftung && datum == o.datum && grund == o.grund &&
           ort == o.ort && aussteller == o.aussteller && gleicheUnterschrift && bildDatei == o.bildDatei &&
           nameText == o.nameText && zusatz == o.zusatz;
}

SignaturStil SignaturStil::kopie(const StilAenderung& a) const {
    // Starts from a full copy. A new field must also go into StilAenderung, this method,
    // operator== and both JSON methods, or one of them silently ignores it.
    SignaturStil s = *this;
    s.grafik = a.grafik.value_or(grafik);
    s.beschriftung = a.beschriftung.value_or(beschriftung);
    s.datum = a.datum.value_or(datum);
    s.grund = a.grund.value_or(grund);
    s.ort = a.ort.value_or(ort);
    s.aussteller = a.aussteller.value_or(aussteller);
    if (a.unterschrift)
        s.unterschrift = a.unterschrift;
    if (a.bildDatei)
        s.bildDatei = a.bildDatei;
    s.nameText = a.nameText.value_or(nameText);
    s.zusatz = a.zusatz.value_or(zusatz);
    return s;
}

QString SignaturStil::angezeigterName(const QString& zertifikatName) const {
    const QString eigener = nameText.trimmed();
    return eigener.isEmpty() ? zertifikatName : eigener;
}

Json SignaturStil::toJson() const {
    Json j = Json::object();
    j["grafik"] = grafikNamen[static_cast<size_t>(grafik)];
    j["beschriftung"] = beschriftung;
    j["datum"] = datum;
    j["grund"] = grund;
    j["ort"] = ort;
    j["aussteller"] = aussteller;
    if (unterschrift)
        j["unterschrift"] = unterschrift->toJson();
    if (bildDatei)
        j["bild"] = bildDatei->toBase64().toStdString();
    if (!nameText.isEmpty())
        j["nameText"] = nameText.toStdString();
    if (!zusatz.isEmpty())
        j["zusatz"] = zusatz.toStdString();
    return j;
}

SignaturStil SignaturStil::fromJson(const Json& map) {
    if (!map.is_object())
        throw FormatFehler(QStringLiteral("Signaturstil: kein JSON-Objekt"));
    SignaturStil s;
    // An unknown name or a value of another type leaves the default graphic in place.
    if (const auto g = map.find("grafik"); g != map.end() && g->is_string()) {
        const std::string& name = g->get_ref<const std::string&>();
        for (size_t i = 0; i < grafikNamen.size(); ++i)
            if (name == grafikNamen[i])
                s.grafik = static_cast<SignaturGrafik>(i);
    }
    s.beschriftung = ausserFalsch(map, "beschriftung");
    s.datum = ausserFalsch(map, "datum");
    s.grund = ausserFalsch(map, "grund");
    s.ort = ausserFalsch(map, "ort");
    const auto a = map.find("aussteller");
    // The reverse of the switches above: the default is off, so only an explicit true turns it on.
    s.aussteller = a != map.end() && a->is_boolean() && a->get<bool>();
    if (const auto u = map.find("unterschrift"); u != map.end() && u->is_object())
        s.unterschrift = std::make_shared<const Unterschrift>(Unterschrift::fromJson(*u));
    if (const auto b = map.find("bild"); b != map.end() && b->is_string()) {
        // Without the abort flag the decoder would skip invalid characters and return damaged
        // picture bytes instead of an error.
        const auto bytes = QByteArray::fromBase64Encoding(QByteArray::fromStdString(b->get_ref<const std::string&>()),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            throw FormatFehler(QStringLiteral("Signaturstil: Bild ist kein Base64"));
        s.bildDatei = *bytes;
    }
    s.nameText = textOderLeer(map, "nameText");
    s.zusatz = textOderLeer(map, "zusatz");
    return s;
}

namespace signatur_stil {

SignaturAufbau signaturAufbau(const SignaturStil& stil, const QString& aussteller, std::optional<double> verhaeltnis,
                              const QString& grund, const QString& name, const QString& ort, double breite,
                              double hoehe, const QDateTime& zeit) {
    const double W = breite, H = hoehe;
    // The margin is 6 % of the shorter side but at least 2 points: 3 in a box of 200 × 50, which
    // leaves 194 × 44 inside.
    const double e = std::max(2.0, 0.06 * std::min(W, H));
    const QString angezeigt = stil.angezeigterName(name);
    const auto praefix = [&](const QString& label) { return stil.beschriftung ? label : QString(); };

    QList<std::pair<QString, bool>> texte;
    if (stil.beschriftung)
        texte.append({sprache::tr("Digital signiert von"), false});
    // Added whatever the switches say, so there is at least one line and the division by their
    // number below cannot hit zero.
    texte.append({angezeigt, true});
    for (const QString& zeile : stil.zusatz.split(QLatin1Char('\n'))) {
        if (const QString t = zeile.trimmed(); !t.isEmpty())
            texte.append({t, false});
    }
    if (stil.datum)
        texte.append({praefix(sprache::tr("Datum: ")) + signaturDatum(zeit), false});
    if (stil.grund && !grund.trimmed().isEmpty())
        texte.append({praefix(sprache::tr("Grund: ")) + grund.trimmed(), false});
    if (stil.ort && !ort.trimmed().isEmpty())
        texte.append({praefix(sprache::tr("Ort: ")) + ort.trimmed(), false});
    if (stil.aussteller && !aussteller.trimmed().isEmpty())
        texte.append({praefix(sprache::tr("Aussteller: ")) + aussteller.trimmed(), false});

    // The name needs no ratio. A signature or picture without one gives up its space, and the text
    // takes the whole inner box.
    const bool mitGrafik = stil.grafik == SignaturGrafik::name ||
                           ((stil.grafik == SignaturGrafik::unterschrift || stil.grafik == SignaturGrafik::bild) &&
                            verhaeltnis.has_value());
    GrafikRechteck text{.h = H - 2 * e, .w = W - 2 * e, .x = e, .y = e};
    GrafikRechteck flaeche;
    if (mitGrafik && W >= H) {
        // Side by side with one margin between: at 200 × 50 the graphic runs from 3 to 88.5 and
        // the text from 91.5 to 197.
        flaeche = {.h = H - 2 * e, .w = 0.45 * W - 1.5 * e, .x = e, .y = e};
        text = {.h = H - 2 * e, .w = 0.55 * W - 1.5 * e, .x = 0.45 * W + 0.5 * e, .y = e};
    } else if (mitGrafik) {
        // y points upwards, so the graphic stands above the text.
        flaeche = {.h = 0.45 * H - 1.5 * e, .w = W - 2 * e, .x = e, .y = 0.55 * H + 0.5 * e};
        text = {.h = 0.55 * H - 1.5 * e, .w = W - 2 * e, .x = e, .y = e};
    }

    SignaturAufbau aufbau;
    if (text.w > 0 && text.h > 0) {
        const double n = double(texte.size());
        double breiteste = 0;
        for (const auto& [t, fett] : texte)
            breiteste = std::max(breiteste, helveticaBreite(t, fett));
        // The smallest of 11, what the height allows at 1.2 per line, and what the widest line
        // allows. Three lines in a height of 44 could have 12.2, so 11 stays; a widest line of 12
        // in a width of 105.5 then lowers it to about 8.8.
        double t = std::min(11.0, text.h / (1.2 * n));
        if (breiteste > 0)
            t = std::min(t, text.w / breiteste);
        // Applied last, so this minimum wins over both limits, even where the lines then reach
        // beyond their area.
        t = std::max(t, 2.5);
        // Centres the block and puts the first baseline 0.8 of the size below its top. With three
        // lines at size 10 in an area from 3 to 47, the block spans 43 down to 7 and the baselines
        // lie at 35, 23 and 11.
        double y = text.y + (text.h + 1.2 * n * t) / 2 - 0.8 * t;
        for (const auto& [zeile, fett] : texte) {
            aufbau.zeilen.append({.fett = fett, .groesse = t, .text = zeile, .x = text.x, .y = y});
            y -= 1.2 * t;
        }
    }
    if (mitGrafik && flaeche.w > 0 && flaeche.h > 0) {
        if (stil.grafik == SignaturGrafik::name) {
            // The name graphic is an ordinary line put in front of the others. In an area of 85.5
            // × 44 its size starts at 24.2; a name 5 wide at size 1 lowers it to 17.1.
            const double b = helveticaBreite(angezeigt);
            double s = 0.55 * flaeche.h;
            if (b > 0)
                s = std::min(s, flaeche.w / b);
            aufbau.zeilen.prepend({.fett = false,
                                   .groesse = s,
                                   .text = angezeigt,
                                   .x = flaeche.x + (flaeche.w - b * s) / 2,
                                   .y = flaeche.y + (flaeche.h - 0.72 * s) / 2});
        } else if (const double r = verhaeltnis.value_or(0); r > 0) {
            // Fills the width first and turns to the height when that is too much: in 85.5 × 44 a
            // ratio of 3 gives 85.5 × 28.5, a ratio of 1 gives 44 × 44.
            double w = flaeche.w, h = flaeche.w / r;
            if (h > flaeche.h) {
                h = flaeche.h;
                w = r * flaeche.h;
            }
            aufbau.grafik =
                GrafikRechteck{.h = h, .w = w, .x = flaeche.x + (flaeche.w - w) / 2, .y = flaeche.y + (flaeche.h - h) / 2};
        }
    }
    return aufbau;
}

double helveticaBreite(const QString& text, bool fett) {
    double summe = 0;
    for (const char32_t z : text.toUcs4()) {
        const char32_t g = grundBuchstabe(z);
        // "A" is 0x41, so index 33 and 667. With "ß" counted as "B", "Aß" sums to 1334 and is
        // 1.334 wide, or about 1.414 in bold.
        summe += g >= 0x20 && g <= 0x7E ? helvetica[g - 0x20] : 556;
    }
    return summe / 1000 * (fett ? 1.06 : 1.0);
}

QString signaturDatum(const QDateTime& zeit) {
    const int versatz = zeit.offsetFromUtc() / 60;
    // The sign is written separately, because / and % on a negative number would carry it into
    // both parts: -210 minutes become "-03:30".
    const int betrag = std::abs(versatz);
    // In the language of the one who signs; the stamp's font knows plain
    // spaces only, not the narrow ones some languages put before AM and PM.
    QString text = sprache::datumZeitSekunden(zeit) + u' ' + (versatz < 0 ? u'-' : u'+') + zweiStellen(betrag / 60) +
                   u':' + zweiStellen(betrag % 60);
    text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    return text;
}

std::optional<double> grafikVerhaeltnis(const SignaturStil& stil, const BildDatenPtr& bild) {
    switch (stil.grafik) {
    case SignaturGrafik::unterschrift:
        if (!stil.unterschrift)
            return std::nullopt;
        return stil.unterschrift->verhaeltnis;
    case SignaturGrafik::bild: {
        // A picture passed in saves decoding it again. Decoded here, the ratio is that of the
        // upright, reduced picture, not of the width and height stored in the file.
        const BildDatenPtr b = bild ? bild : signaturBild(stil);
        if (!b || b->hoehe <= 0)
            return std::nullopt;
        return double(b->breite) / b->hoehe;
    }
    default:
        return std::nullopt;
    }
}

BildDatenPtr signaturBild(const SignaturStil& stil) {
    if (stil.grafik == SignaturGrafik::unterschrift)
        return stil.unterschrift ? stil.unterschrift->bild() : nullptr;
    if (stil.grafik != SignaturGrafik::bild || !stil.bildDatei)
        return nullptr;
    // The buffer points at this array and the reader at the buffer, so they are declared in this
    // order and destroyed in reverse.
    QByteArray daten = *stil.bildDatei;
    QBuffer puffer(&daten);
    QImageReader leser(&puffer);
    // Must be set before reading. The size asked for below is the stored one, before any turning;
    // the limit holds for either orientation. 4000 × 3000 becomes 1000 × 750, and the lower bound
    // of 1 keeps a very thin picture from getting a side of 0.
    leser.setAutoTransform(true);
    // Reduced while decoding, so a large photo never lies in memory whole.
    if (const QSize g = leser.size(); g.isValid() && std::max(g.width(), g.height()) > bildGrenze)
        leser.setScaledSize(g.height() > g.width()
                                ? QSize(std::max(1, int(std::lround(double(g.width()) * bildGrenze / g.height()))),
                                        bildGrenze)
                                : QSize(bildGrenze,
                                        std::max(1, int(std::lround(double(g.height()) * bildGrenze / g.width())))));
    QImage bild = leser.read();
    if (bild.isNull())
        return nullptr;
    // Catches files whose size the reader could not tell before decoding; these arrive unreduced.
    if (const int lang = std::max(bild.width(), bild.height()); lang > bildGrenze)
        bild = bild.height() > bild.width()
                   ? bild.scaledToHeight(bildGrenze, Qt::SmoothTransformation)
                   : bild.scaledToWidth(bildGrenze, Qt::SmoothTransformation);
    return bild_laden::ausBild(bild);
}

}  // namespace signatur_stil

}  // namespace velmor
