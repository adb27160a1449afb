/*
 * Implements form fields as immutable values: neuesFeld and kopie return shared pointers to const
 * FormFeld objects, and a change means a new copy. The formular functions around them supply
 * names, default sizes, length limits and the tab order. A barcode field reuses general members:
 * beschriftung holds the kind of code, optionen the field names and aktion the content, which
 * barcodeMarke writes as text lines and barcodeMarkeLesen reads back. The toJson methods write a
 * field and its calculation with keys in a fixed order.
 */
#include "data/formular/formular.h"

#include "l10n/sprache.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmor {

using Json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

Json textListe(const QStringList& liste) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    Json j = Json::array();
    for (const QString& s : liste)
        j.push_back(utf8(s));
    return j;
}

// The total order of doubles used by the tab order: NaN after every number
// and equal to itself; equal numbers compare as equal.
int vergleiche(double a, double b) {
    // With NaN both < and > are false, so without this branch NaN would tie with every number.
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// More than half of the smaller extent overlaps (strictly).
bool ueberlappt(double a1, double a2, double b1, double b2) {
    // Example: 0 to 18 and 8 to 26 overlap by 10, more than half of 18, and match; 0 to 18 and 10
    // to 28 overlap by 8 and do not. Separate ranges give a negative overlap. A range of zero
    // length never matches, not even itself.
    const double ueberlappung = std::min(a2, b2) - std::max(a1, b1);
    return ueberlappung > 0.5 * std::min(a2 - a1, b2 - b1);
}

bool gleicheZeile(const PdfRechteck& a, const PdfRechteck& b) {
    return ueberlappt(a.unten, a.oben, b.unten, b.oben);
}

bool gleicheSpalte(const PdfRechteck& a, const PdfRechteck& b) {
    return ueberlappt(a.links, a.rechts, b.links, b.rechts);
}

// A merge sort. "Same row" is not transitive, so the comparison is no strict
// weak order; std::sort may then run past the ends of the range, a merge
// sort only ever yields some order.
template <typename T, typename Vor>
void mischSortieren(std::vector<T>& folge, Vor vor) {
    // Works bottom-up without recursion: runs of 1, 2, 4 and so on are merged in pairs into the
    // buffer. The bounds are clamped to the size, so with five elements the last one has no
    // partner at first and is simply copied until the pass with width 4 merges it in.
    std::vector<T> puffer(folge.size());
    for (size_t breite = 1; breite < folge.size(); breite *= 2) {
        for (size_t links = 0; links < folge.size(); links += 2 * breite) {
            const size_t mitte = std::min(links + breite, folge.size());
            const size_t ende = std::min(links + 2 * breite, folge.size());
            size_t i = links, j = mitte, k = links;
            // The right element goes first only if it strictly precedes the left one, so ties keep
            // their earlier order and the sort is stable.
            while (i < mitte && j < ende)
                puffer[k++] = vor(folge[j], folge[i]) ? folge[j++] : folge[i++];
            while (i < mitte)
                puffer[k++] = folge[i++];
            while (j < ende)
                puffer[k++] = folge[j++];
        }
        // Each pass fills the whole buffer, leftover runs included, so it can replace the
        // sequence.
        folge.swap(puffer);
    }
}

}  // namespace

Json Berechnung::toJson() const {
    // Json is the ordered variant, so the keys appear in the order they are set here.
    Json j = Json::object();
    j["art"] = utf8(art);
    j["felder"] = textListe(felder);
    return j;
}

// A member set in `a` replaces the old one, an unset one keeps it. Since an unset berechnung
// already means "keep", removing a calculation needs the flag ohneBerechnung, which wins when both
// are given. ausgangswert is carried over unchanged so that geaendert still compares with the
// starting value after many copies.
FormFeldZeiger FormFeld::kopie(const FormFeldKopie& a) const {
    std::optional<Berechnung> neueBerechnung = berechnung;
    if (a.ohneBerechnung)
        neueBerechnung.reset();
    else if (a.berechnung)
        neueBerechnung = a.berechnung;
    // Designated initialisers have to follow the declaration order of FormFeld, so a new member
    // must be inserted at its matching place here, and also in neuesFeld if it is set there.
    return std::make_shared<const FormFeld>(FormFeld{
        .beschriftung = a.beschriftung.value_or(beschriftung),
        .aktion = a.aktion.value_or(aktion),
        .name = a.name.value_or(name),
        .typ = typ,
        .rechteck = rechteck,
        .wert = a.wert.value_or(wert),
        .ausgangswert = ausgangswert,
        .exportwert = a.exportwert.value_or(exportwert),
        .optionen = a.optionen.value_or(optionen),
        .mehrzeilig = a.mehrzeilig.value_or(mehrzeilig),
        .pflicht = a.pflicht.value_or(pflicht),
        .berechnung = neueBerechnung,
        .nurLesen = nurLesen,
        .neuAngelegt = neuAngelegt,
        .schriftgroesse = schriftgroesse,
        .aussehen = aussehen,
        .maxLaenge = a.maxLaenge.value_or(maxLaenge),
    });
}

// A new field counts as changed even when untouched; an existing one counts as unchanged again
// once its value is set back.
bool FormFeld::geaendert() const { return neuAngelegt || wert != ausgangswert; }

// A switch is on when its value equals its own export value. The type check keeps a text field
// with matching strings from counting as on.
bool FormFeld::an() const {
    return (typ == FeldTyp::kontrollkaestchen || typ == FeldTyp::optionsfeld) && wert == exportwert;
}

// White space alone counts as empty, and so does the value of a switch that is off.
bool FormFeld::pflichtLeer() const {
    return pflicht && (wert.trimmed().isEmpty() || wert == formular::aus);
}

Json FormFeld::toJson() const {
    Json j = Json::object();
    j["name"] = utf8(name);
    j["typ"] = utf8(formular::feldTypName(typ));
    // Lower left corner first, then upper right, the usual order of a PDF rectangle.
    j["rechteck"] = Json::array({rechteck.links, rechteck.unten, rechteck.rechts, rechteck.oben});
    j["wert"] = utf8(wert);
    j["exportwert"] = utf8(exportwert);
    j["optionen"] = textListe(optionen);
    j["mehrzeilig"] = mehrzeilig;
    j["pflicht"] = pflicht;
    // The key is written even without a calculation, with null as its value.
    j["berechnung"] = berechnung ? berechnung->toJson() : Json(nullptr);
    j["schriftgroesse"] = schriftgroesse;
    j["beschriftung"] = utf8(beschriftung);
    j["aktion"] = utf8(aktion);
    return j;
}

namespace formular {

// These names go into toJson and are therefore not translated, unlike those of anzeigeName. The
// switch has no default, which lets a compiler warn when a new type is not handled.
QString feldTypName(FeldTyp typ) {
    switch (typ) {
    case FeldTyp::text: return QStringLiteral("text");
    case FeldTyp::kontrollkaestchen: return QStringLiteral("kontrollkaestchen");
    case FeldTyp::optionsfeld: return QStringLiteral("optionsfeld");
    case FeldTyp::menue: return QStringLiteral("menue");
    case FeldTyp::liste: return QStringLiteral("liste");
    case FeldTyp::datum: return QStringLiteral("datum");
    case FeldTyp::unterschrift: return QStringLiteral("unterschrift");
    case FeldTyp::bild: return QStringLiteral("bild");
    case FeldTyp::barcode: return QStringLiteral("barcode");
    case FeldTyp::schaltflaeche: return QStringLiteral("schaltflaeche");
    case FeldTyp::unbekannt: break;
    }
    return QStringLiteral("unbekannt");
}

QString anzeigeName(FeldTyp typ) {
    switch (typ) {
    case FeldTyp::text: return sprache::tr("Textfeld");
    case FeldTyp::kontrollkaestchen: return sprache::tr("Kontrollkästchen");
    case FeldTyp::optionsfeld: return sprache::tr("Optionsfeld");
    case FeldTyp::menue: return sprache::tr("Menü");
    case FeldTyp::liste: return sprache::tr("Liste");
    case FeldTyp::datum: return sprache::tr("Datum");
    case FeldTyp::unterschrift: return sprache::tr("Unterschriftsfeld");
    case FeldTyp::bild: return sprache::tr("Bildfeld");
    case FeldTyp::barcode: return sprache::tr("Barcodefeld");
    case FeldTyp::schaltflaeche: return sprache::tr("Schaltfläche");
    case FeldTyp::unbekannt: break;
    }
    return sprache::tr("Unbekanntes Feld");
}

// Differs from anzeigeName for radio buttons, signatures, barcodes and unknown types.
QString feldGrundname(FeldTyp typ) {
    switch (typ) {
    case FeldTyp::text: return sprache::tr("Textfeld");
    case FeldTyp::kontrollkaestchen: return sprache::tr("Kontrollkästchen");
    case FeldTyp::optionsfeld: return sprache::tr("Optionsgruppe");
    case FeldTyp::liste: return sprache::tr("Liste");
    case FeldTyp::menue: return sprache::tr("Menü");
    case FeldTyp::datum: return sprache::tr("Datum");
    case FeldTyp::unterschrift: return sprache::tr("Unterschrift");
    case FeldTyp::schaltflaeche: return sprache::tr("Schaltfläche");
    case FeldTyp::bild: return sprache::tr("Bildfeld");
    case FeldTyp::barcode: return sprache::tr("Barcode");
    case FeldTyp::unbekannt: break;
    }
    return sprache::tr("Feld");
}

// Width first, then height, in the units of the field rectangles. tippPunkt recognises signature
// fields by the size given here, so changing 180 x 40 also changes which rectangles it accepts.
std::pair<double, double> vorgabeGroesse(FeldTyp typ) {
    switch (typ) {
    case FeldTyp::kontrollkaestchen:
    case FeldTyp::optionsfeld: return {14, 14};
    case FeldTyp::unterschrift: return {180, 40};
    case FeldTyp::schaltflaeche: return {110, 24};
    case FeldTyp::bild: return {120, 90};
    case FeldTyp::barcode: return {90, 90};
    case FeldTyp::datum: return {90, 18};
    case FeldTyp::text:
    case FeldTyp::menue:
    case FeldTyp::liste:
    case FeldTyp::unbekannt: break;
    }
    return {160, 18};
}

// Gives the upper left corner if the rectangle has exactly the default signature size, otherwise
// nothing. Example: links 100, unten 200, rechts 280, oben 240 measures 180 x 40 and gives (100,
// 240). The tolerance of 0.01 absorbs rounding in the coordinates.
std::optional<PdfPunkt> tippPunkt(const PdfRechteck& rechteck) {
    const auto [breite, hoehe] = vorgabeGroesse(FeldTyp::unterschrift);
    if (std::abs(rechteck.rechts - rechteck.links - breite) < 0.01 &&
        std::abs(rechteck.oben - rechteck.unten - hoehe) < 0.01)
        return PdfPunkt{rechteck.links, rechteck.oben};
    return std::nullopt;
}

QString codeArtName(CodeArt art) {
    switch (art) {
    case CodeArt::dataMatrix: return QStringLiteral("dataMatrix");
    case CodeArt::code128: return QStringLiteral("code128");
    case CodeArt::qr: break;
    }
    return QStringLiteral("qr");
}

// Inverts codeArtName by trying each kind, so a new kind has to be added to this list as well.
// Unknown names, and names in different letter case, fall back to qr.
CodeArt codeArtAusName(const QString& name) {
    for (CodeArt art : {CodeArt::qr, CodeArt::dataMatrix, CodeArt::code128})
        if (codeArtName(art) == name)
            return art;
    return CodeArt::qr;
}

FormFeldZeiger neuesFeld(FeldTyp typ, const QString& name, const PdfRechteck& rechteck,
                         const QString& exportwert) {
    // Switches start with the off value, and choice fields get two sample options so that their
    // list is not empty. Members not named here keep the defaults of FormFeld.
    const bool schalter = typ == FeldTyp::kontrollkaestchen || typ == FeldTyp::optionsfeld;
    const bool auswahl = typ == FeldTyp::menue || typ == FeldTyp::liste;
    return std::make_shared<const FormFeld>(FormFeld{
        .name = name,
        .typ = typ,
        .rechteck = rechteck,
        .wert = schalter ? aus : QString(),
        .exportwert = exportwert,
        .optionen = auswahl ? QStringList{sprache::tr("Option 1"), sprache::tr("Option 2")} : QStringList(),
        .neuAngelegt = true,
    });
}

// The first line is the kind of code, the others are field names, and one line may carry the
// content in Base64. Example: "code128", "Name" and "#inhalt:SGFsbG8=" on three lines give that
// kind, the field "Name" and the content "Hallo".
BarcodeMarke barcodeMarkeLesen(const QString& text) {
    static const QString inhaltMarke = QStringLiteral("#inhalt:");
    BarcodeMarke marke;
    const QStringList zeilen = text.split(QLatin1Char('\n'));
    // Empty text splits into one empty line, so it also ends up as "qr".
    marke.art = zeilen.value(0).trimmed();
    if (marke.art.isEmpty())
        marke.art = QStringLiteral("qr");
    bool inhaltGelesen = false;
    for (qsizetype i = 1; i < zeilen.size(); ++i) {
        QString zeile = zeilen[i];
        // Only the carriage return of a Windows line end is cut; other spaces in a field name are
        // kept.
        if (zeile.endsWith(QLatin1Char('\r')))
            zeile.chop(1);
        if (zeile.trimmed().isEmpty())
            continue;
        if (zeile.startsWith(inhaltMarke)) {
            // The first content line counts, even if it does not decode. Later ones are skipped
            // and do not become field names.
            if (inhaltGelesen)
                continue;
            inhaltGelesen = true;
            // Decoding stops at invalid characters, so damaged Base64 leaves the content at its
            // default instead of filling it with part of the bytes.
            const auto bytes = QByteArray::fromBase64Encoding(zeile.mid(inhaltMarke.size()).trimmed().toLatin1(),
                                                              QByteArray::AbortOnBase64DecodingErrors);
            if (bytes)
                marke.inhalt = QString::fromUtf8(*bytes);
            continue;
        }
        marke.felder << zeile;
    }
    return marke;
}

QString barcodeMarke(const FormFeld& feld) {
    QStringList zeilen{feld.beschriftung.isEmpty() ? QStringLiteral("qr") : feld.beschriftung};
    zeilen << feld.optionen;
    // Base64 keeps line breaks in the content from splitting the marker. Blank content gets no
    // line; the trimming serves only this test, and the content is encoded with its spaces.
    if (!feld.aktion.trimmed().isEmpty())
        zeilen << QStringLiteral("#inhalt:") + QString::fromLatin1(feld.aktion.toUtf8().toBase64());
    return zeilen.join(QLatin1Char('\n'));
}

QString wertBegrenzt(const FormFeld& feld, const QString& wert) {
    // A limit of 0 or less means no limit, and types other than text and date are not cut.
    if (feld.maxLaenge <= 0 || (feld.typ != FeldTyp::text && feld.typ != FeldTyp::datum))
        return wert;
    // Characters, not UTF-16 units: a surrogate pair counts once and stays
    // whole.
    qsizetype i = 0;
    // Example: with a limit of 2, "a", an emoji and "b" take four units; i goes to 1, then to 3,
    // and the emoji stays whole. A lone surrogate counts as one character.
    for (int zeichen = 0; i < wert.size() && zeichen < feld.maxLaenge; ++zeichen)
        i += wert.at(i).isHighSurrogate() && i + 1 < wert.size() && wert.at(i + 1).isLowSurrogate() ? 2 : 1;
    return wert.left(i);
}

// Takes the lowest free number from 1 up: with "Feld1" and "Feld3" taken, the stem "Feld" gives
// "Feld2". The loop ends because the list of taken names is finite.
QString freierFeldname(const QString& stamm, const QStringList& belegt) {
    const QSet<QString> namen(belegt.begin(), belegt.end());
    for (qint64 n = 1;; ++n) {
        const QString kandidat = stamm + QString::number(n);
        if (!namen.contains(kandidat))
            return kandidat;
    }
}

QList<FormFeldZeiger> tabFolge(const QList<FormFeldZeiger>& felder, bool spalten) {
    std::vector<FormFeldZeiger> folge(felder.begin(), felder.end());
    // By rows, fields in one row go left to right and rows go top down; by columns the roles are
    // swapped. The oben arguments are reversed because y points up, so the larger value comes
    // first. Example: two fields 18 high with oben 700 and 698 share a row, so the one further
    // left comes first even if it lies lower.
    mischSortieren(folge, [spalten](const FormFeldZeiger& a, const FormFeldZeiger& b) {
        const PdfRechteck& ra = a->rechteck;
        const PdfRechteck& rb = b->rechteck;
        if (spalten)
            return gleicheSpalte(ra, rb) ? vergleiche(rb.oben, ra.oben) < 0 : vergleiche(ra.links, rb.links) < 0;
        return gleicheZeile(ra, rb) ? vergleiche(ra.links, rb.links) < 0 : vergleiche(rb.oben, ra.oben) < 0;
    });
    return QList<FormFeldZeiger>(folge.begin(), folge.end());
}

}  // namespace formular
}  // namespace velmor
