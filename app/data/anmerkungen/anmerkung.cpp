/*
 * Turns annotations, their replies and their review states into JSON and back, and builds the
 * changed copies that stand in for edits to immutable objects. Two constant tables, indexed by
 * enumerator value, supply the stored names and tool properties that both directions use. Reading
 * runs from text through JSON to a plain field struct: small helpers check each value's type and
 * throw FormatFehler, and a factory then wraps the finished struct in a shared const pointer. Text
 * found in a document takes a further step that checks the number ranges and answers null instead
 * of throwing. Annotations of other programs have no JSON form here; they carry flags that record
 * which parts were changed.
 */
#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/massstab_grenze.h"

#include "kern/fehler.h"
#include "kern/json_ablage.h"
#include "l10n/sprache.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <utility>
#include <cmath>

#include <nlohmann/json.hpp>

namespace velmor {

using json = nlohmann::ordered_json;

// ---- AnmerkungsArt -------------------------------------------------------

namespace {

// One bit per property, so that a kind's whole behaviour fits in one byte of artTabelle. All eight
// bits are taken: a ninth property needs a wider type here and in ArtEintrag::gruppen.
enum Gruppe : quint8 {
    M = 1 << 0,   // istMessung
    D = 1 << 1,   // hatDeckkraft
    P = 1 << 2,   // perPunkte
    Mk = 1 << 3,  // istMarkierung
    F = 1 << 4,   // fuellbar
    T = 1 << 5,   // perTipp
    Tx = 1 << 6,  // hatText
    E = 1 << 7,   // hatEckgriffe
};

struct ArtEintrag {
    const char* name;
    quint8 gruppen;
};

// Row i describes the enumerator with value i, so the rows must stay in the order of
// AnmerkungsArt::Wert: rechteck is 3 and finds {"rechteck", D | F | E}, which makes it fillable,
// gives it opacity and corner handles, and leaves the other five properties false. The names are
// what toJson stores under "art"; renaming one makes annotations already saved under the old name
// unreadable to ausName.
constexpr ArtEintrag artTabelle[AnmerkungsArt::anzahl] = {
    {"freihand", D},
    {"linie", D},
    {"pfeil", D},
    {"rechteck", D | F | E},
    {"ellipse", D | F | E},
    {"hervorheben", Mk},
    {"unterstreichen", Mk},
    {"durchstreichen", Mk},
    {"text", D | T | Tx},
    {"notiz", T | Tx},
    {"messung", M},
    {"unterschrift", D | T | E},
    {"bild", D | T | E},
    {"flaeche", M | P},
    {"umfang", M | P},
    {"winkel", M | P},
    {"polylinie", M | P},
    {"zaehlen", M | P},
    {"stempel", D | T | Tx | E},
    {"wolke", D | E},
    {"textkasten", D | T | Tx},
    {"legende", D | Tx},
    {"vieleck", D | P | F},
    {"einfuegen", T | Tx},
    {"ersetzen", Mk | Tx},
    {"anhang", 0},
    {"ton", 0},
    {"link", E},
    {"schwaerzung", 0},
};

}  // namespace

QString AnmerkungsArt::name() const { return QString::fromLatin1(artTabelle[_wert].name); }
QString AnmerkungsArt::textform() const { return QStringLiteral("AnmerkungsArt.") + name(); }

bool AnmerkungsArt::istMessung() const { return artTabelle[_wert].gruppen & M; }
bool AnmerkungsArt::hatDeckkraft() const { return artTabelle[_wert].gruppen & D; }
bool AnmerkungsArt::perPunkte() const { return artTabelle[_wert].gruppen & P; }
bool AnmerkungsArt::istMarkierung() const { return artTabelle[_wert].gruppen & Mk; }
bool AnmerkungsArt::fuellbar() const { return artTabelle[_wert].gruppen & F; }
bool AnmerkungsArt::perTipp() const { return artTabelle[_wert].gruppen & T; }
bool AnmerkungsArt::hatText() const { return artTabelle[_wert].gruppen & Tx; }
bool AnmerkungsArt::hatEckgriffe() const { return artTabelle[_wert].gruppen & E; }

namespace {
// Expands the indices 0 to 28 into one initialiser per kind. AnmerkungsArt has no default
// constructor, so the array cannot be created empty and filled in a loop.
template <std::size_t... I>
constexpr std::array<AnmerkungsArt, sizeof...(I)> artenInReihe(std::index_sequence<I...>) {
    return {AnmerkungsArt(static_cast<AnmerkungsArt::Wert>(I))...};
}
}  // namespace

const std::array<AnmerkungsArt, AnmerkungsArt::anzahl>& AnmerkungsArt::alle() {
    static constexpr auto arten = artenInReihe(std::make_index_sequence<anzahl>{});
    return arten;
}

// Compares case-sensitively and without trimming, so "Linie" finds nothing. The row number of the
// match is the enumerator value, which again relies on the table order.
std::optional<AnmerkungsArt> AnmerkungsArt::ausName(const QString& name) {
    for (int i = 0; i < anzahl; ++i)
        if (name == QLatin1String(artTabelle[i].name))
            return static_cast<Wert>(i);
    return std::nullopt;
}

// ---- KommentarStatus ------------------------------------------------------

namespace {
struct StatusEintrag {
    const char* name;
    const char* pdfName;
};
// Indexed by the enumerator value, like artTabelle. The second column is the form that goes into
// JSON and that ausPdf recognises; the first only feeds name and textform.
constexpr StatusEintrag statusTabelle[KommentarStatus::anzahl] = {
    {"keiner", "None"},
    {"angenommen", "Accepted"},
    {"abgelehnt", "Rejected"},
    {"abgebrochen", "Cancelled"},
    {"erledigt", "Completed"},
};
}  // namespace

QString KommentarStatus::name() const { return QString::fromLatin1(statusTabelle[_wert].name); }
QString KommentarStatus::textform() const { return QStringLiteral("KommentarStatus.") + name(); }
QString KommentarStatus::pdfName() const { return QString::fromLatin1(statusTabelle[_wert].pdfName); }

QString KommentarStatus::bezeichnung() const {
    // There is no default label, so a compiler that checks enum switches can point out a status
    // added without a label. The empty string after the switch is reached only by a value outside
    // the enumerators.
    switch (_wert) {
    case keiner: return QStringLiteral("Kein Status");
    case angenommen: return QStringLiteral("Angenommen");
    case abgelehnt: return QStringLiteral("Abgelehnt");
    case abgebrochen: return QStringLiteral("Abgebrochen");
    case erledigt: return QStringLiteral("Erledigt");
    }
    return {};
}

const std::array<KommentarStatus, KommentarStatus::anzahl>& KommentarStatus::alle() {
    static const std::array<KommentarStatus, anzahl> werte{keiner, angenommen, abgelehnt, abgebrochen, erledigt};
    return werte;
}

// " accepted " gives angenommen. Empty text matches no row and ends as keiner, which is how an
// annotation stored without a "status" key gets its state back.
KommentarStatus KommentarStatus::ausPdf(const QString& text) {
    const QString gesucht = text.trimmed().toLower();
    for (const KommentarStatus s : alle())
        if (s.pdfName().toLower() == gesucht)
            return s;
    return keiner;
}

// ---- Reading helpers --------------------------------------------------------

namespace {

// Being [[noreturn]], it lets the helpers below use the value straight after their check without
// an else branch. The key is put into the message in place of {0}.
[[noreturn]] void ungueltig(const char* schluessel) {
    throw FormatFehler(QStringLiteral("Ungültiger Wert für \"{0}\" in einer Anmerkung"), {QLatin1String(schluessel)});
}

// The value under `schluessel`, or null when it is absent or JSON null.
const json* wert(const json& j, const char* schluessel) {
    // find gives end() when j is not an object, so that case counts as absent too. The returned
    // pointer refers into j and is valid only while j lives unchanged.
    const auto it = j.find(schluessel);
    if (it == j.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Absent and null both yield the default, but a value of another type throws: a missing "autor" is
// empty, whereas "autor": 5 rejects the whole annotation.
QString textWert(const json& j, const char* schluessel, const QString& standard = {}) {
    const json* w = wert(j, schluessel);
    if (!w)
        return standard;
    if (!w->is_string())
        ungueltig(schluessel);
    return QString::fromStdString(w->get<std::string>());
}

// Integers are accepted as well as fractions, so "groesse": 12 and 12.0 read alike. No range is
// checked here; inGrenzen does that for the finished annotation.
double zahlWert(const json& j, const char* schluessel, double standard) {
    const json* w = wert(j, schluessel);
    if (!w)
        return standard;
    if (!w->is_number())
        ungueltig(schluessel);
    return w->get<double>();
}

// What a stored annotation may hold to count as the program's own: points
// within a million points of the origin, widths and font sizes up to the
// side of the largest page a reader shows (14,400 points).
constexpr double punktGrenze = 1e6;
constexpr double maszGrenze = 14400;

// Two numbers from an array of at least two elements; further ones ignored.
PdfPunkt paarWert(const json& e, const char* schluessel) {
    // The order of the tests matters: the type and size must be settled before e[0] and e[1] are
    // touched, because indexing a const array past its end is undefined.
    if (!e.is_array() || e.size() < 2 || !e[0].is_number() || !e[1].is_number())
        ungueltig(schluessel);
    return {e[0].get<double>(), e[1].get<double>()};
}

// One bad element rejects the whole list instead of being skipped, so the positions of the
// remaining points cannot shift. An empty array is valid and gives an empty list.
QList<PdfPunkt> punktListe(const json& a, const char* schluessel) {
    if (!a.is_array())
        ungueltig(schluessel);
    QList<PdfPunkt> punkte;
    punkte.reserve(qsizetype(a.size()));
    for (const json& e : a)
        punkte.append(paarWert(e, schluessel));
    return punkte;
}

json paarJson(const PdfPunkt& p, int stellen) {
    return json::array({pdf_geometrie::gerundet(p.x, stellen), pdf_geometrie::gerundet(p.y, stellen)});
}

// The "zeit" of replies: extended ISO 8601 as written, and the other forms
// a date-time parser of ISO 8601 commonly takes (space for T, basic form,
// no seconds, comma as decimal sign, offsets). Without a zone the time is
// local. None when the text is no readable time.
std::optional<std::pair<QDateTime, int>> isoZeit(const QString& text) {
    static const QRegularExpression muster(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction, 8 the whole zone, 9 its sign,
    // 10 and 11 the offset's hours and minutes. A zone is accepted only after a time. Groups that
    // took no part come back empty and convert to 0, so "2025-03-07" means midnight.
    const auto m = muster.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate datum(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QString bruch = m.captured(7);
    // Pads or cuts the fraction to exactly six digits: "5" becomes 500000, and "1234567" becomes
    // 123456. The thousands go into QTime as milliseconds (123), the remainder is returned
    // separately as microseconds (456).
    int millionstel = 0;
    for (int i = 0; i < 6; ++i)
        millionstel = millionstel * 10 + (i < bruch.size() ? bruch[i].digitValue() : 0);
    const QTime uhr(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millionstel / 1000);
    // The pattern checks only digit counts, so month 13, 30 February or hour 24 are turned away
    // here.
    if (!datum.isValid() || !uhr.isValid())
        return std::nullopt;
    QDateTime zeit;
    if (m.captured(8).isEmpty()) {
        zeit = QDateTime(datum, uhr, Qt::LocalTime);
    } else {
        zeit = QDateTime(datum, uhr, Qt::UTC);
        if (!m.captured(9).isEmpty()) {
            // The offset is how far local time is ahead of UTC, so a plus sign is subtracted:
            // 14:00+02:00 has an offset of 7200 seconds and becomes 12:00 UTC. Whole seconds leave
            // the sub-second part untouched.
            const int versatz = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60;
            zeit = zeit.addSecs(m.captured(9) == u'-' ? versatz : -versatz);
        }
    }
    if (!zeit.isValid())
        return std::nullopt;
    return std::pair{zeit, millionstel % 1000};
}

}  // namespace

// ---- Antwort ---------------------------------------------------------------

bool Antwort::frueherAls(const Antwort& o) const {
    // QDateTime compares instants, so replies read with different zones order correctly. The
    // microseconds decide only within the same millisecond.
    if (zeit != o.zeit)
        return zeit < o.zeit;
    return mikrosekunden < o.mikrosekunden;
}

json Antwort::toJson() const {
    QString zeitText = zeit.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Appended directly to the three millisecond digits, so the value must be zero-padded: .120
    // with 7 microseconds becomes .120007, which isoZeit splits back into 120 and 7.
    if (mikrosekunden != 0)
        zeitText += QStringLiteral("%1").arg(mikrosekunden, 3, 10, QLatin1Char('0'));
    // An invalid time formats as empty text; leaving off the Z then keeps "zeit" empty instead of
    // writing a lone zone letter.
    if (!zeitText.isEmpty())
        zeitText += u'Z';
    json j = json::object();
    j["autor"] = autor.toStdString();
    j["text"] = text.toStdString();
    j["zeit"] = zeitText.toStdString();
    return j;
}

// A reply with an unreadable time text is kept with the fallback date and 0 microseconds, so it
// does not cost the reader the whole annotation.
Antwort Antwort::fromJson(const json& j) {
    if (!j.is_object())
        ungueltig("antworten");
    Antwort a;
    a.autor = textWert(j, "autor");
    a.text = textWert(j, "text");
    if (const auto zeit = isoZeit(textWert(j, "zeit"))) {
        a.zeit = zeit->first;
        a.mikrosekunden = zeit->second;
    } else {
        a.zeit = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    }
    return a;
}

// ---- BildDaten --------------------------------------------------------------

BildDaten::BildDaten(Zugang, QByteArray pixel, int breite, int hoehe, std::optional<QByteArray> jpeg)
    : pixel(std::move(pixel)), breite(breite), hoehe(hoehe), jpeg(std::move(jpeg)) {}

// make_shared needs a public constructor; the private Zugang token still keeps other code from
// calling it. Its explicit default constructor also stops callers from passing a bare {} in its
// place.
BildDatenPtr BildDaten::neu(QByteArray pixel, int breite, int hoehe, std::optional<QByteArray> jpeg) {
    return std::make_shared<const BildDaten>(Zugang{}, std::move(pixel), breite, hoehe, std::move(jpeg));
}

// ---- Anmerkung -------------------------------------------------------------

Anmerkung::Anmerkung(Zugang, AnmerkungsFelder felder) : AnmerkungsFelder(std::move(felder)) {}

// Takes the fields exactly as given, without range checks. Limits are a matter of inGrenzen, which
// ausVelmorDaten applies to stored text.
AnmerkungPtr Anmerkung::neu(AnmerkungsFelder felder) {
    return std::make_shared<const Anmerkung>(Zugang{}, std::move(felder));
}

// Copies the field part of this object, overwrites what the change names and wraps the result
// anew. Even an empty change yields a new object with its own identity, so a holder that finds
// annotations by pointer must swap the old pointer for the returned one.
AnmerkungPtr Anmerkung::kopie(const AnmerkungsAenderung& a) const {
    AnmerkungsFelder f = *this;
    if (a.antworten) f.antworten = *a.antworten;
    if (a.autor) f.autor = *a.autor;
    // Here the pointer itself is the optional value, so it is assigned without dereferencing and
    // both annotations share one decoded image.
    if (a.bild) f.bild = a.bild;
    if (a.breite) f.breite = *a.breite;
    if (a.datei) f.datei = *a.datei;
    if (a.deckkraft) f.deckkraft = *a.deckkraft;
    if (a.ebene) f.ebene = *a.ebene;
    if (a.farbe) f.farbe = *a.farbe;
    if (a.gefuellt) f.gefuellt = *a.gefuellt;
    if (a.massstab) f.massstab = *a.massstab;
    if (a.punkte) f.punkte = *a.punkte;
    if (a.status) f.status = *a.status;
    if (a.text) f.text = *a.text;
    return neu(std::move(f));
}

// Values equal to their defaults are mostly left out, and fromJson puts the same defaults back, so
// a default changed on one side must change on the other. The fields bild and datei are not part
// of this form: an annotation read back from it has neither.
json Anmerkung::toJson() const {
    json j = json::object();
    j["v"] = 1;
    j["art"] = art.name().toStdString();
    json punkteJson = json::array();
    for (const PdfPunkt& p : punkte)
        punkteJson.push_back(paarJson(p, 2));
    j["punkte"] = std::move(punkteJson);
    j["farbe"] = std::uint64_t(farbe);
    j["breite"] = breite;
    if (!text.isEmpty())
        j["text"] = text.toStdString();
    // Other kinds drop their font size here and come back with 12; likewise a kind that is no
    // measurement comes back with scale 100.
    if (art == AnmerkungsArt::text || art == AnmerkungsArt::textkasten || art == AnmerkungsArt::legende)
        j["groesse"] = groesse;
    if (art.istMessung())
        j["massstab"] = massstab;
    if (gefuellt)
        j["gefuellt"] = true;
    if (deckkraft < 1)
        j["deckkraft"] = pdf_geometrie::gerundet(deckkraft, 2);
    // Strokes keep four decimals where points keep two, because their coordinates are fractions of
    // the box. On a box 300 points wide, a step of 0.01 would be 3 points, while 0.0001 is 0.03
    // points.
    if (!striche.isEmpty()) {
        json s = json::array();
        for (const auto& strich : striche) {
            json punkteEines = json::array();
            for (const PdfPunkt& p : strich)
                punkteEines.push_back(paarJson(p, 4));
            s.push_back(std::move(punkteEines));
        }
        j["striche"] = std::move(s);
    }
    if (drehung != 0)
        j["drehung"] = drehung;
    if (!autor.isEmpty())
        j["autor"] = autor.toStdString();
    if (!antworten.isEmpty()) {
        json a = json::array();
        for (const Antwort& antwort : antworten)
            a.push_back(antwort.toJson());
        j["antworten"] = std::move(a);
    }
    if (status != KommentarStatus::keiner)
        j["status"] = status.pdfName().toStdString();
    if (!ebene.isEmpty())
        j["ebene"] = ebene.toStdString();
    return j;
}

// Checks the four required keys first, then fills the field struct, with defaults for whatever
// else is absent. Unknown keys are ignored. Ranges are not judged here, so a coordinate of 1e300
// passes and is left to inGrenzen.
AnmerkungPtr Anmerkung::fromJson(const json& j) {
    if (!j.is_object())
        throw FormatFehler(QStringLiteral("Eine Anmerkung muss ein JSON-Objekt sein"));
    const json* artJson = wert(j, "art");
    if (!artJson || !artJson->is_string())
        ungueltig("art");
    const auto art = AnmerkungsArt::ausName(QString::fromStdString(artJson->get<std::string>()));
    if (!art)
        ungueltig("art");

    const json* punkteJson = wert(j, "punkte");
    if (!punkteJson)
        ungueltig("punkte");
    // Integers of either sign are accepted, but 1.0 is not. A colour written as a signed 32-bit
    // number keeps its bits: -2937041 becomes 0xFFD32F2F.
    const json* farbeJson = wert(j, "farbe");
    if (!farbeJson || !farbeJson->is_number_integer())
        ungueltig("farbe");
    const json* breiteJson = wert(j, "breite");
    if (!breiteJson || !breiteJson->is_number())
        ungueltig("breite");

    AnmerkungsFelder f{.art = *art};
    f.punkte = punktListe(*punkteJson, "punkte");
    // Stored colours are 32-bit ARGB; the top bits of a wider integer carry
    // nothing.
    f.farbe = quint32(farbeJson->is_number_unsigned() ? farbeJson->get<std::uint64_t>()
                                                      : std::uint64_t(farbeJson->get<std::int64_t>()));
    f.breite = breiteJson->get<double>();
    f.text = textWert(j, "text");
    f.groesse = zahlWert(j, "groesse", 12);
    f.massstab = zahlWert(j, "massstab", 100);
    if (const json* w = wert(j, "gefuellt")) {
        if (!w->is_boolean())
            ungueltig("gefuellt");
        f.gefuellt = w->get<bool>();
    }
    f.deckkraft = zahlWert(j, "deckkraft", 1);
    if (const json* w = wert(j, "drehung")) {
        if (!w->is_number_integer())
            ungueltig("drehung");
        // The range is tested before get<int>, which would narrow silently: 4294967297 would turn
        // into 1. Unsigned values get their own comparison, since one above the signed 64-bit
        // range would look negative after conversion and could pass as, say, -1. Any int is then
        // kept as it stands, not reduced to 0 to 3.
        const bool passt = w->is_number_unsigned() ? w->get<std::uint64_t>() <= std::uint64_t(INT_MAX)
                                                   : (w->get<std::int64_t>() >= INT_MIN && w->get<std::int64_t>() <= INT_MAX);
        if (!passt)
            ungueltig("drehung");
        f.drehung = w->get<int>();
    }
    f.autor = textWert(j, "autor");
    f.ebene = textWert(j, "ebene");
    if (const json* w = wert(j, "striche")) {
        if (!w->is_array())
            ungueltig("striche");
        for (const json& strich : *w)
            f.striche.append(punktListe(strich, "striche"));
    }
    if (const json* w = wert(j, "antworten")) {
        if (!w->is_array())
            ungueltig("antworten");
        for (const json& a : *w)
            f.antworten.append(Antwort::fromJson(a));
    }
    // An unknown status name is tolerated and becomes keiner; only a value that is no string
    // throws.
    f.status = KommentarStatus::ausPdf(textWert(j, "status"));
    return neu(std::move(f));
}

QByteArray Anmerkung::jsonText() const {
    const std::string s = toJson().dump();
    return QByteArray(s.data(), qsizetype(s.size()));
}

AnmerkungPtr Anmerkung::ausJsonText(const QByteArray& text) {
    // The text comes from a PDF or the clipboard: nested deeper than any
    // annotation writes it, it is no annotation of ours.
    const json j = json_ablage::lesen(text);
    // A failed parse shows up as a discarded value; turning it into FormatFehler gives callers one
    // exception type for bad syntax and bad content.
    if (j.is_discarded())
        throw FormatFehler(QStringLiteral("Die Daten der Anmerkung sind kein gültiges JSON"));
    return fromJson(j);
}

AnmerkungPtr Anmerkung::ausVelmorDaten(const QByteArray& text) {
    AnmerkungPtr a;
    try {
        a = ausJsonText(text);
    } catch (const FormatFehler&) {
        return nullptr;
    }
    // A text whose numbers no reader holds counts as another program's.
    if (a->punkte.isEmpty() || !a->inGrenzen())
        return nullptr;
    return a;
}

// Width and font size may be anything from 0 to 14400 inclusive, so 14400.5 fails. Opacity need
// only be finite and is not held to 0 to 1. Stroke coordinates are measured against the same wide
// limit as page points, although they are meant as fractions.
bool Anmerkung::inGrenzen() const {
    auto aufSeite = [](const PdfPunkt& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= punktGrenze &&
               std::abs(p.y) <= punktGrenze;
    };
    auto masz = [](double w) { return std::isfinite(w) && w >= 0 && w <= maszGrenze; };
    if (!std::all_of(punkte.cbegin(), punkte.cend(), aufSeite))
        return false;
    for (const QList<PdfPunkt>& strich : striche)
        if (!std::all_of(strich.cbegin(), strich.cend(), aufSeite))
            return false;
    return masz(breite) && masz(groesse) && messbereich::massstabGueltig(massstab) && std::isfinite(deckkraft);
}

// Worked out from the points on every call and not stored; signature strokes do not enter into it.
PdfRechteck Anmerkung::rahmen() const { return PdfRechteck::ausPunkten(punkte); }

std::array<PdfPunkt, 4> Anmerkung::rahmenEcken() const {
    const PdfRechteck r = rahmen();
    // In the index, bit 0 means right and bit 1 means bottom. That is why 3 − i is the opposite
    // corner: handle 1 (top right) pairs with 2 (bottom left). Reordering the list would break
    // this.
    return {PdfPunkt{r.links, r.oben}, PdfPunkt{r.rechts, r.oben}, PdfPunkt{r.links, r.unten},
            PdfPunkt{r.rechts, r.unten}};
}

// ---- FremdeAnmerkung ----------------------------------------------------------

FremdeAnmerkung::FremdeAnmerkung(Zugang, FremdeAnmerkungsFelder felder)
    : FremdeAnmerkungsFelder(std::move(felder)) {}

FremdeAnmerkungPtr FremdeAnmerkung::neu(FremdeAnmerkungsFelder felder) {
    return std::make_shared<const FremdeAnmerkung>(Zugang{}, std::move(felder));
}

// Each flag compares the new value with the current one, not with what the file held, and the OR
// keeps it set: changing a text from A to B and back to A leaves textGeaendert true. Passing an
// equal value sets nothing. The removal mark has no such flag and can be taken back.
FremdeAnmerkungPtr FremdeAnmerkung::kopie(const FremdeAnmerkungsAenderung& a) const {
    FremdeAnmerkungsFelder f = *this;
    if (a.eigeneAntworten) {
        f.antwortenGeaendert = f.antwortenGeaendert || *a.eigeneAntworten != eigeneAntworten;
        f.eigeneAntworten = *a.eigeneAntworten;
    }
    if (a.entfernt) f.entfernt = *a.entfernt;
    if (a.status) {
        f.statusGeaendert = f.statusGeaendert || *a.status != status;
        f.status = *a.status;
    }
    if (a.text) {
        f.textGeaendert = f.textGeaendert || *a.text != text;
        f.text = *a.text;
    }
    return neu(std::move(f));
}

QString FremdeAnmerkung::typName() const {
    // The numbers follow PDFium's subtype numbering, so they must not be renumbered. Subtypes
    // without a label of their own, including the default 0, read as a general comment.
    switch (typ) {
    case 1: return sprache::tr("Notiz");
    case 3: return sprache::tr("Textfeld");
    case 4: return sprache::tr("Linie");
    case 5: return sprache::tr("Rechteck");
    case 6: return sprache::tr("Ellipse");
    case 7: return sprache::tr("Polygon");
    case 8: return sprache::tr("Polylinie");
    case 9: return sprache::tr("Hervorheben");
    case 10: return sprache::tr("Unterstreichen");
    case 11: return sprache::tr("Wellenlinie");
    case 12: return sprache::tr("Durchstreichen");
    case 13: return sprache::tr("Stempel");
    case 14: return sprache::tr("Einfügezeichen");
    case 15: return sprache::tr("Freihand");
    case 17: return sprache::tr("Dateianhang");
    case 28: return sprache::tr("Schwärzung");
    default: return sprache::tr("Kommentar");
    }
}

QList<Antwort> FremdeAnmerkung::alleAntworten() const {
    // The file's replies go in first and the sort is stable, so at equal times they stay ahead of
    // the own replies and each list keeps its inner order. The sort requires frueherAls to be
    // strict: it must return false for two equal times.
    QList<Antwort> alle = antworten + eigeneAntworten;
    std::stable_sort(alle.begin(), alle.end(), [](const Antwort& a, const Antwort& b) { return a.frueherAls(b); });
    return alle;
}

}  // namespace velmor
