// Layers read from and written to the optional content of a file.
#include "data/struktur/ebenen.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

namespace velmor::ebenen {

namespace {

const QString standardName = QStringLiteral("Ebene");

// The word boundary keeps a longer name such as /OCGs from counting as /OCG. Like the other
// patterns here it is static, so it is compiled on the first call and then reused.
const QRegularExpression& typMuster() {
    static const QRegularExpression m(QStringLiteral("/Type\\s*/OCG\\b"));
    return m;
}
// Capture 1 is the whole string token with its delimiters: a literal in parentheses, where a
// backslash takes the next character along so that `\)` does not end it, or a hex string in angle
// brackets.
const QRegularExpression& namenMuster() {
    static const QRegularExpression m(QStringLiteral("/Name\\s*(\\((?:\\\\.|[^\\\\)])*\\)|<[0-9A-Fa-f\\s]*>)"));
    return m;
}
// Takes the same two token forms as namenMuster, so nameIn can decode either key in the same way.
const QRegularExpression& markeMuster() {
    static const QRegularExpression m(QStringLiteral("/VelmorEbene\\s*(\\((?:\\\\.|[^\\\\)])*\\)|<[0-9A-Fa-f\\s]*>)"));
    return m;
}

// Gives names read from groups their lookup form. A group without a usable name and one really
// named "Ebene" get the same key and are therefore treated as one layer.
QString schluessel(const QString& name) { return name.isEmpty() ? standardName : name; }

// The first string token after `muster`'s key, decoded and trimmed; empty
// without one.
QString nameIn(const QByteArray& dict, const QRegularExpression& muster) {
    // Latin-1 maps each byte to one character and back, so the bytes of the string token pass
    // through the pattern unchanged and pdfTextLesen decodes them as they stand in the file.
    const QRegularExpressionMatch m = muster.match(QString::fromLatin1(dict));
    return m.hasMatch() ? pdf_nachtrag::pdfTextLesen(m.captured(1).toLatin1()).trimmed() : QString();
}

// The dictionary text of object `nr`; none when it is missing or damaged,
// so that one damaged object costs only itself.
std::optional<QByteArray> lesbaresDict(const PdfRoh& roh, qint64 nr) {
    try {
        return roh.dict(nr);
    } catch (const Fehler&) {
        return std::nullopt;
    }
}

// The groups of the file in order of their first appearance: number and
// layer name.
QList<std::pair<qint64, QString>> gruppen(const PdfRoh& roh) {
    QList<std::pair<qint64, QString>> liste;
    for (const qint64 nr : roh.mitSchluessel("/OCG")) {
        const std::optional<QByteArray> dict = lesbaresDict(roh, nr);
        // The search for /OCG gives candidates; an object counts as a group when its own text has
        // /Type /OCG. Several groups may carry the same name, and callers that need one per name
        // take the first.
        if (dict && typMuster().match(QString::fromLatin1(*dict)).hasMatch())
            liste.append({nr, schluessel(nameIn(*dict, namenMuster()))});
    }
    return liste;
}

// The generation is fixed at 0: object 12 becomes "12 0 R".
QByteArray verweisText(qint64 nr) { return QByteArray::number(nr) + " 0 R"; }

QByteArray liste(const QList<qint64>& nummern) {
    QByteArrayList teile;
    for (const qint64 nr : nummern)
        teile.append(verweisText(nr));
    return "[" + teile.join(' ') + "]";
}

// The catalog's number and dictionary text.
std::pair<qint64, QByteArray> katalog(const PdfRoh& roh) {
    // Both parts are needed to rewrite the catalog, so a trailer without /Root or a root without a
    // dictionary throws instead of giving a half-filled pair.
    const std::optional<qint64> nr = PdfRoh::verweis(roh.trailer(), "/Root");
    const std::optional<QByteArray> dict = nr ? roh.dict(*nr) : std::nullopt;
    if (!dict)
        throw FormatFehler(QStringLiteral("Kein Katalog"));
    return {*nr, *dict};
}

// A reference read and parsed from the output, other values as they are.
std::shared_ptr<const PdfDict> dictIn(const PdfRoh& roh, const PdfWert* wert) {
    if (!wert)
        return nullptr;
    if (const std::optional<PdfVerweis> v = wert->verweis())
        return tag_struktur::_lesbar(roh, v->nummer).dict();
    return wert->dict();
}

// The value with every reference passed through `abbilden` (none: the
// reference is dropped, from an array or as a dictionary entry), to depth 32.
std::optional<PdfWert> umgeschrieben(const PdfWert& wert, const std::function<std::optional<PdfWert>(PdfVerweis, int)>& abbilden,
                                     int tiefe = 0) {
    // The depth limit also ends loops: a callback that follows references passes its depth back
    // in, so an object that refers to itself is cut off here instead of recursing forever.
    if (tiefe > 32)
        return std::nullopt;
    if (const std::optional<PdfVerweis> v = wert.verweis())
        return abbilden(*v, tiefe);
    if (const auto l = wert.liste()) {
        // Dropped elements close up and an emptied array stays as an empty one. If object 9 is
        // dropped, [(Plan) [5 0 R 9 0 R]] becomes [(Plan) [5 0 R]].
        PdfListe neu;
        for (const PdfWert& e : *l)
            if (std::optional<PdfWert> w = umgeschrieben(e, abbilden, tiefe + 1))
                neu.append(std::move(*w));
        return PdfWert(std::move(neu));
    }
    if (const auto d = wert.dict()) {
        PdfDict neu;
        for (const auto& [k, w] : *d)
            if (std::optional<PdfWert> x = umgeschrieben(w, abbilden, tiefe + 1))
                neu.setzen(k, std::move(*x));
        return PdfWert(std::move(neu));
    }
    return wert;
}

// The group references anywhere in the value.
void genannte(const PdfWert& wert, QSet<qint64>& nummern, int tiefe = 0) {
    if (tiefe > 32)
        return;
    // Walks references and nested arrays, the shapes of /OFF, /ON and an /Order tree. References
    // are noted by number and not followed, and dictionaries are not entered.
    if (const std::optional<PdfVerweis> v = wert.verweis())
        nummern.insert(v->nummer);
    else if (const auto l = wert.liste())
        for (const PdfWert& e : *l)
            genannte(e, nummern, tiefe + 1);
}

}  // namespace

bool sichtbar(const QList<EbenenEintrag>& ebenen, const QString& name) {
    if (name.isEmpty())
        return true;
    for (const EbenenEintrag& ebene : ebenen)
        if (ebene.name == name)
            return ebene.sichtbar;
    return true;
}

// Follows catalog, /OCProperties, /OCGs and /D, where a missing link turns into a null pointer for
// the next step. Without /D the visibility sets stay empty and every layer found is visible.
QList<EbenenEintrag> ebenenAus(const PdfObjekte& objekte) {
    try {
        const std::optional<PdfVerweis> w = objekte.wurzel();
        const std::shared_ptr<const PdfDict> kat = w ? objekte.dict(*w) : nullptr;
        const PdfWert* ocp = kat ? kat->wert("/OCProperties") : nullptr;
        const std::shared_ptr<const PdfDict> eigenschaften = ocp ? objekte.dict(*ocp) : nullptr;
        if (!eigenschaften)
            return {};
        const PdfWert* g = eigenschaften->wert("/OCGs");
        const std::shared_ptr<const PdfListe> ocgs = g ? objekte.array(*g) : nullptr;
        const PdfWert* dw = eigenschaften->wert("/D");
        const std::shared_ptr<const PdfDict> d = dw ? objekte.dict(*dw) : nullptr;
        bool basisAus = false;
        QSet<qint64> aus, an;
        if (d) {
            const PdfWert* basis = d->wert("/BaseState");
            const std::optional<PdfWert> b = basis ? objekte.aufloesen(*basis) : std::nullopt;
            basisAus = b && b->istName("/OFF");
            // Both lists are read whatever the base state is; which of them counts is decided per
            // group below. Elements that are not references cannot be matched to a group by number
            // and are passed over.
            for (const auto& [key, menge] : {std::pair{"/OFF", &aus}, std::pair{"/ON", &an}}) {
                const PdfWert* l = d->wert(key);
                if (const std::shared_ptr<const PdfListe> elemente = l ? objekte.array(*l) : nullptr)
                    for (const PdfWert& e : *elemente)
                        if (const std::optional<PdfVerweis> v = e.verweis())
                            menge->insert(v->nummer);
            }
        }
        QList<EbenenEintrag> ebenen;
        if (!ocgs)
            return ebenen;
        for (const PdfWert& element : *ocgs) {
            const std::shared_ptr<const PdfDict> gruppe = objekte.dict(element);
            const PdfWert* n = gruppe ? gruppe->wert("/Name") : nullptr;
            const std::optional<PdfWert> name = n ? objekte.aufloesen(*n) : std::nullopt;
            // A group whose /Name is missing or not a string gives no layer, whereas an empty
            // string still gives one under the default name.
            if (!name || !name->zeichenkette())
                continue;
            const std::optional<PdfVerweis> v = element.verweis();
            // With /BaseState /OFF a group shows when /ON lists it, otherwise it shows unless /OFF
            // lists it. So /OFF [7 0 R] alone hides group 7 and leaves group 8 visible. A group
            // written inline has no number and simply follows the base state.
            const bool sichtbar = basisAus ? (v && an.contains(v->nummer)) : !(v && aus.contains(v->nummer));
            const QString text = schluessel(name->zeichenkette()->text().trimmed());
            const auto gleich = std::find_if(ebenen.begin(), ebenen.end(),
                                             [&](const EbenenEintrag& e) { return e.name == text; });
            // Groups of equal name form one layer at the position of the first, and one visible
            // group is enough to make it visible.
            if (gleich != ebenen.end())
                gleich->sichtbar = gleich->sichtbar || sichtbar;
            else
                ebenen.append({text, sichtbar});
        }
        return ebenen;
    } catch (...) {
        // Reading layers must not keep a file from opening, so any exception, whatever its type,
        // ends in an empty list.
        return {};
    }
}

QByteArray ebenenZuordnen(const QByteArray& pdf, const QStringList& namen) {
    const PdfRoh roh(pdf);
    // Maps a layer name to the group that stands for it. With several groups of one name the first
    // found wins, so annotations of that layer are bound to a single group.
    QHash<QString, qint64> besitzer;
    for (const auto& [nr, name] : gruppen(roh))
        if (!besitzer.contains(name))
            besitzer.insert(name, nr);
    qint64 naechste = roh.groesse();
    QMap<qint64, QByteArray> neu;
    // Creates a group object under the next free number and registers it at once. A name repeated
    // in `namen`, or met again on a later annotation, then finds this group instead of making
    // another.
    const auto gruppe = [&](const QString& name) {
        const qint64 nr = naechste++;
        neu.insert(nr, "<< /Type /OCG /Name " + pdf_nachtrag::pdfText(name) + " >>");
        besitzer.insert(name, nr);
        return nr;
    };
    for (const QString& n : namen) {
        const QString name = n.trimmed();
        if (!name.isEmpty() && !besitzer.contains(name))
            gruppe(name);
    }
    // The white space required after /OC keeps /OCG and /OCProperties from matching.
    static const QRegularExpression ocVerweis(QStringLiteral("/OC\\s+\\d+\\s+\\d+\\s+R"));
    for (const qint64 nr : roh.mitSchluessel("/VelmorEbene")) {
        const std::optional<QByteArray> dict = lesbaresDict(roh, nr);
        if (!dict || !markeMuster().match(QString::fromLatin1(*dict)).hasMatch())
            continue;
        const QString name = nameIn(*dict, markeMuster());
        if (name.isEmpty())
            continue;
        // A marker may name a layer that neither the file nor `namen` has; its group is then made
        // here, so the annotation does not lose its layer.
        const qint64 ziel = besitzer.contains(name) ? besitzer.value(name) : gruppe(name);
        // The old /OC goes first, since a dictionary must not hold the same key twice. The chop
        // relies on the text ending in ">>": "<< /VelmorEbene (A) /OC 4 0 R >>" loses its
        // reference and its closing, then gets " /OC 9 0 R >>" when the layer's group is 9.
        QByteArray text = QString::fromLatin1(*dict).remove(ocVerweis).toLatin1();
        text.chop(2);
        text += " /OC " + verweisText(ziel) + " >>";
        neu.insert(nr, text);
    }
    if (neu.isEmpty())
        return pdf;
    return roh.nachtragen(neu);
}

QByteArray ebenenSchreiben(const QByteArray& pdf, const QList<EbenenEintrag>& sichtbarkeit) {
    if (sichtbarkeit.isEmpty())
        return pdf;
    const PdfRoh roh(pdf);
    // Looked up by name, so all groups sharing a name get the same visibility; if the list holds a
    // name twice, the later entry counts.
    QHash<QString, bool> sichtbar;
    for (const EbenenEintrag& e : sichtbarkeit)
        sichtbar.insert(e.name, e.sichtbar);
    const QList<std::pair<qint64, QString>> gefunden = gruppen(roh);
    if (gefunden.isEmpty())
        return pdf;
    const auto [katalogNr, katalogText] = katalog(roh);
    // What the file's configuration says beyond visibility stays, for the
    // groups the file still holds.
    const std::shared_ptr<const PdfDict> kat = tag_struktur::_parse(katalogText).dict();
    const std::shared_ptr<const PdfDict> alt = kat ? dictIn(roh, kat->wert("/OCProperties")) : nullptr;
    const std::shared_ptr<const PdfDict> altD = alt ? dictIn(roh, alt->wert("/D")) : nullptr;
    // A group whose layer the list does not name keeps the visibility the
    // file gives it (a page taken from another file brings its hidden
    // groups along), else it is visible.
    QSet<qint64> altAus, altAn;
    bool basisAus = false;
    if (altD) {
        const PdfWert* basis = altD->wert("/BaseState");
        basisAus = basis && basis->istName("/OFF");
        // An empty value stands in for a missing list and leaves the set empty.
        genannte(altD->wert("/OFF") ? *altD->wert("/OFF") : PdfWert(), altAus);
        genannte(altD->wert("/ON") ? *altD->wert("/ON") : PdfWert(), altAn);
    }
    QList<qint64> alle, versteckt;
    for (const auto& [nr, name] : gefunden) {
        alle.append(nr);
        // The given list decides first. For a name it lacks, the old configuration does: under
        // /BaseState /OFF the group is hidden unless /ON had it, otherwise it is hidden if /OFF
        // had it.
        const bool aus = sichtbar.contains(name) ? !sichtbar.value(name)
                                                 : (basisAus ? !altAn.contains(nr) : altAus.contains(nr));
        if (aus)
            versteckt.append(nr);
    }
    std::sort(alle.begin(), alle.end());
    std::sort(versteckt.begin(), versteckt.end());
    const QSet<qint64> gruppenMenge(alle.begin(), alle.end());
    // Filter for what is carried over from the old configuration: references to groups of this
    // file stay as they are, all others are dropped without being followed.
    const auto nurGruppen = [&](PdfVerweis v, int) -> std::optional<PdfWert> {
        if (gruppenMenge.contains(v.nummer))
            return PdfWert(v);
        return std::nullopt;
    };
    PdfListe ordnung;
    PdfDict d;
    if (altD) {
        if (const PdfWert* o = altD->wert("/Order"))
            if (std::optional<PdfWert> w = umgeschrieben(*o, nurGruppen); w && w->liste())
                ordnung = *w->liste();
    }
    // Groups the old tree does not mention are appended at its top level. With groups 5, 6 and 9
    // and an old order of [6 0 R], the result is [6 0 R 5 0 R 9 0 R]; without an old order it is a
    // flat list by object number.
    QSet<qint64> geordnet;
    genannte(PdfWert(ordnung), geordnet);
    for (const qint64 nr : std::as_const(alle))
        if (!geordnet.contains(nr))
            ordnung.append(PdfVerweis{nr});
    d.setzen("/Order", PdfWert(std::move(ordnung)));
    PdfListe aus;
    for (const qint64 nr : std::as_const(versteckt))
        aus.append(PdfVerweis{nr});
    d.setzen("/OFF", PdfWert(std::move(aus)));
    if (altD)
        for (const auto& [k, w] : *altD) {
            // /Order and /OFF are already rebuilt above. /BaseState and /ON must not be copied:
            // the new /OFF lists the hidden groups against a visible base, and an old /BaseState
            // /OFF would hide the rest as well.
            if (k == "/Order" || k == "/OFF" || k == "/ON" || k == "/BaseState")
                continue;
            if (std::optional<PdfWert> x = umgeschrieben(w, nurGruppen))
                d.setzen(k, std::move(*x));
        }

    QByteArray eigenschaften = "<< /OCGs " + liste(alle) + " /D " + pdf_objekte::pdfWertText(PdfWert(std::move(d)));
    // Entries beside /OCGs and /D are carried over through the same filter; those two are newly
    // written above and would otherwise appear twice.
    if (alt)
        for (const auto& [k, w] : *alt)
            if (k != "/OCGs" && k != "/D")
                if (std::optional<PdfWert> x = umgeschrieben(w, nurGruppen))
                    eigenschaften += " " + k + " " + pdf_objekte::pdfWertText(*x);
    eigenschaften += " >>";
    // The old entry is cut out before the new one is added, so that the catalog holds the key
    // once. The new configuration is written inline, which leaves the catalog as the one object to
    // append.
    const std::optional<QByteArray> ohne = pdf_nachtrag::ohneEintrag(katalogText, "/OCProperties");
    if (!ohne)
        throw FormatFehler(QStringLiteral("Dictionary nicht geschlossen"));
    return roh.nachtragen({{katalogNr, pdf_nachtrag::mitEintraegen(*ohne, "/OCProperties " + eigenschaften)}});
}

QByteArray aufbauUebernehmen(const QByteArray& pdf, const QMap<int, GeleseneQuelle>& quellen) {
    const PdfRoh roh(pdf);
    const auto [katalogNr, katalogText] = katalog(roh);
    const std::shared_ptr<const PdfDict> kat = tag_struktur::_parse(katalogText).dict();
    // An output that already has a configuration keeps it; nothing is merged into it.
    if (!kat || kat->enthaelt("/OCProperties"))
        return pdf;
    QHash<QString, qint64> ausgabe;
    QList<qint64> alle;
    for (const auto& [nr, name] : gruppen(roh)) {
        alle.append(nr);
        if (!ausgabe.contains(name))
            ausgabe.insert(name, nr);
    }
    if (alle.isEmpty())
        return pdf;
    std::sort(alle.begin(), alle.end());
    // The map is walked by ascending key, and the first source whose /D can be rewritten returns
    // from within the loop. Later sources contribute just their hidden layers.
    for (const GeleseneQuelle& quelle : quellen) {
        const PdfObjekte& objekte = *quelle.objekte;
        const std::optional<PdfVerweis> w = objekte.wurzel();
        const std::shared_ptr<const PdfDict> qk = w ? objekte.dict(*w) : nullptr;
        const PdfWert* ocp = qk ? qk->wert("/OCProperties") : nullptr;
        const std::shared_ptr<const PdfDict> eigenschaften = ocp ? objekte.dict(*ocp) : nullptr;
        const PdfWert* dw = eigenschaften ? eigenschaften->wert("/D") : nullptr;
        const std::optional<PdfWert> d = dw ? objekte.aufloesen(*dw) : std::nullopt;
        if (!d || !d->dict())
            continue;
        // A group of the source stands for the output's group of its name;
        // other references are copied inline.
        const std::function<std::optional<PdfWert>(PdfVerweis, int)> abbilden =
            [&](PdfVerweis v, int tiefe) -> std::optional<PdfWert> {
            // Object numbers of the source mean nothing in the output, so no reference may pass
            // unchanged. If "Plan" is group 12 in the source and 40 in the output, 12 0 R becomes
            // 40 0 R; a group whose name the output lacks is dropped. Anything else is replaced by
            // its rewritten content, with the depth counted on so that loops end.
            const std::optional<PdfWert> objekt = objekte.objekt(v.nummer);
            const std::shared_ptr<const PdfDict> g = objekt ? objekt->dict() : nullptr;
            if (!g)
                return objekt ? umgeschrieben(*objekt, abbilden, tiefe + 1) : std::nullopt;
            const PdfWert* typ = g->wert("/Type");
            if (!typ || !typ->istName("/OCG"))
                return umgeschrieben(*objekt, abbilden, tiefe + 1);
            const PdfWert* n = g->wert("/Name");
            const std::optional<PdfWert> name = n ? objekte.aufloesen(*n) : std::nullopt;
            const QString text = schluessel(name && name->zeichenkette() ? name->zeichenkette()->text().trimmed() : QString());
            if (!ausgabe.contains(text))
                return std::nullopt;
            return PdfWert(PdfVerweis{ausgabe.value(text)});
        };
        const std::optional<PdfWert> neuD = umgeschrieben(*d, abbilden);
        if (!neuD || !neuD->dict())
            continue;
        // The groups the other sources hide stay hidden, unless this
        // configuration names their layer.
        QSet<QString> genanntHier;
        // These are all layers the source itself lists, visible or not, so its own choice prevails
        // over what other sources say about the same name.
        for (const EbenenEintrag& e : ebenenAus(objekte))
            genanntHier.insert(e.name);
        PdfDict dNeu = *neuD->dict();
        PdfListe aus;
        if (const PdfWert* o = dNeu.wert("/OFF"); o && o->liste())
            aus = *o->liste();
        for (const GeleseneQuelle& andere : quellen) {
            // Entries sharing the same object store are the same source and have nothing to add.
            if (andere.objekte == quelle.objekte)
                continue;
            for (const EbenenEintrag& e : ebenenAus(*andere.objekte))
                if (!e.sichtbar && !genanntHier.contains(e.name) && ausgabe.contains(e.name)) {
                    // Noting the name here keeps a layer hidden by two other sources from entering
                    // /OFF twice.
                    genanntHier.insert(e.name);
                    aus.append(PdfVerweis{ausgabe.value(e.name)});
                }
        }
        dNeu.setzen("/OFF", PdfWert(std::move(aus)));
        const QByteArray eintrag =
            "/OCProperties << /OCGs " + liste(alle) + " /D " + pdf_objekte::pdfWertText(PdfWert(std::move(dNeu))) + " >>";
        return roh.nachtragen({{katalogNr, pdf_nachtrag::mitEintraegen(katalogText, eintrag)}});
    }
    return pdf;
}

}  // namespace velmor::ebenen
