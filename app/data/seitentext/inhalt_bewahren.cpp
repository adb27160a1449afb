/*
 * Records what a page holds before its text is changed, follows which of those objects go, and
 * then has only the new objects written, with a plan of the removals left in a hidden annotation.
 * Constructing a BewahrteSeite takes the snapshot and makes it the one that the static reports on
 * this thread reach; the changes report to it and add their objects at the end, and schreiben
 * compares the snapshot with the page. The plan travels as text, which Plan::text writes and
 * Plan::aus reads back strictly.
 */
#include "data/seitentext/inhalt_bewahren.h"

#include "data/seitentext/gleichnamige_schriften.h"
#include "kern/fehler.h"
#include "plattform/engine_objekte.h"

#include <QSet>
#include <cmath>
#include <limits>

namespace velmor {

// Space-separated: the two counts, one "place:size" per removed object, then one "s" entry per
// cut. With alte 5, neue 2, object 3 of size 12 going and a cut of it from 0 to 10.5 with new
// objects 0 and 1, this gives "5 2 3:12 s3:0:10.5:0,1".
QByteArray inhalt_bewahren::Plan::text() const {
    QByteArray t = QByteArray::number(alte) + ' ' + QByteArray::number(neue);
    for (const auto& [stelle, groesse] : weg)
        t += ' ' + QByteArray::number(stelle) + ':' + QByteArray::number(groesse, 'g', 9);
    for (const Schnitt& s : schnitte) {
        // 17 significant digits bring a double back exactly; the sizes above were floats, for
        // which 9 are enough. An infinite end is written as "-".
        t += " s" + QByteArray::number(s.stelle) + ':' + QByteArray::number(s.von, 'g', 17) + ':' +
             (std::isfinite(s.bis) ? QByteArray::number(s.bis, 'g', 17) : QByteArray("-")) + ':';
        for (qsizetype i = 0; i < s.neue.size(); ++i)
            t += (i ? "," : "") + QByteArray::number(s.neue[i]);
    }
    return t;
}

// One malformed entry rejects the whole text, so a plan is never applied in part. Places are
// checked against the counts at the front, which therefore have to be read first.
std::optional<inhalt_bewahren::Plan> inhalt_bewahren::Plan::aus(const QByteArray& text) {
    const QList<QByteArray> teile = text.simplified().split(' ');
    if (teile.size() < 2)
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    Plan plan{teile[0].toInt(&ok1), teile[1].toInt(&ok2), {}};
    if (!ok1 || !ok2 || plan.alte < 0 || plan.neue < 0)
        return std::nullopt;
    for (qsizetype i = 2; i < teile.size(); ++i) {
        if (teile[i].startsWith('s')) {
            const QList<QByteArray> f = teile[i].mid(1).split(':');
            // "-" sets ok3 beforehand, so the end becomes infinity without being parsed. value()
            // gives an empty field where one is missing, which lets the size check wait until
            // after the parsing.
            bool ok1 = false, ok2 = false, ok3 = f.size() == 4 && f[2] == "-";
            Schnitt s{f.value(0).toInt(&ok1), f.value(1).toDouble(&ok2),
                      ok3 ? std::numeric_limits<double>::infinity() : f.value(2).toDouble(&ok3), {}};
            if (f.size() != 4 || !ok1 || !ok2 || !ok3 || s.stelle < 0 || s.stelle >= plan.alte || !std::isfinite(s.von))
                return std::nullopt;
            for (const QByteArray& n : f[3].split(',')) {
                bool ok = false;
                const int neu = n.toInt(&ok);
                // Also bounds the length of the list: a cut cannot name more objects than the new
                // stream holds.
                if (!ok || neu < 0 || neu >= plan.neue || s.neue.size() >= plan.neue)
                    return std::nullopt;
                s.neue.append(neu);
            }
            plan.schnitte.append(std::move(s));
            continue;
        }
        const qsizetype doppelpunkt = teile[i].indexOf(':');
        bool ok3 = false, ok4 = false;
        const int stelle = teile[i].left(doppelpunkt).toInt(&ok3);
        const double groesse = teile[i].mid(doppelpunkt + 1).toDouble(&ok4);
        if (doppelpunkt < 0 || !ok3 || !ok4 || stelle < 0 || stelle >= plan.alte || !std::isfinite(groesse))
            return std::nullopt;
        plan.weg.append({stelle, groesse});
    }
    return plan;
}

namespace anmerkungen_schreiben {

namespace {

const PdfiumBindungen& pd() { return pdfium::_pdfiumLaden(); }

void planSetzen(FPDF_PAGE seite, const inhalt_bewahren::Plan& plan) {
    const PdfiumBindungen& p = pd();
    EngineAnmerkung traeger(p.FPDFPage_CreateAnnot(seite, FPDF_ANNOT_STAMP));
    if (!traeger)
        throw ZustandsFehler(QStringLiteral("Seiteninhalt ließ sich nicht vormerken"));
    const FS_RECTF rechteck{0, 1, 1, 0};
    p.FPDFAnnot_SetRect(traeger.get(), &rechteck);
    p.FPDFAnnot_SetFlags(traeger.get(), FPDF_ANNOT_FLAG_HIDDEN);
    const QString text = QString::fromLatin1(plan.text());
    if (!p.FPDFAnnot_SetStringValue(traeger.get(), inhalt_bewahren::k_plan,
                                    reinterpret_cast<FPDF_WIDESTRING>(text.utf16())))
        throw ZustandsFehler(QStringLiteral("Seiteninhalt ließ sich nicht vormerken"));
}

// The innermost living BewahrteSeite of this thread, null when there is none. Each one remembers
// its predecessor in _aussen, so nested ones have to end in reverse order.
thread_local BewahrteSeite* t_seite = nullptr;

}  // namespace

BewahrteSeite::BewahrteSeite(FPDF_PAGE seite) : _seite(seite), _aussen(t_seite) {
    const PdfiumBindungen& p = pd();
    for (FPDF_PAGEOBJECT o : _seitenObjekte(seite)) {
        // Type and size are read now because a removed object is destroyed before schreiben runs;
        // from then on its pointer serves only as a value to compare.
        Stand s{o, p.FPDFPageObj_GetType(o), 0, false};
        if (s.typ == FPDF_PAGEOBJ_TEXT)
            p.FPDFTextObj_GetFontSize(o, &s.groesse);
        _stelle.insert(o, _vorher.size());
        _vorher.append(s);
    }
    t_seite = this;
}

BewahrteSeite::~BewahrteSeite() {
    if (t_seite == this)
        t_seite = _aussen;
}

// Only notes the range. The cut enters the plan only if the same object is also reported through
// _entfernt.
void BewahrteSeite::_teilweise(FPDF_PAGEOBJECT objekt, double von, double bis, const QList<FPDF_PAGEOBJECT>& amOrt) {
    if (!t_seite)
        return;
    if (const auto it = t_seite->_stelle.constFind(objekt); it != t_seite->_stelle.cend()) {
        t_seite->_vorher[*it].schnitt = std::pair{von, bis};
        t_seite->_vorher[*it].amOrt = amOrt;
    }
}

void BewahrteSeite::_entfernt(FPDF_PAGEOBJECT objekt) {
    // A new object may take the place in memory of an old one that went
    // before; it then names that one again, which changes nothing. A live
    // old object's place is its own.
    if (!t_seite)
        return;
    if (const auto it = t_seite->_stelle.constFind(objekt); it != t_seite->_stelle.cend())
        t_seite->_vorher[*it].weg = true;
}

// An index of 0 or less appends, as does a failed insertion.
void _objektEinfuegen(FPDF_PAGE seite, FPDF_PAGEOBJECT objekt, int index) {
    const PdfiumBindungen& p = pd();
    if (t_seite || index <= 0 || !p.FPDFPage_InsertObjectAtIndex(seite, objekt, size_t(index)))
        p.FPDFPage_InsertObject(seite, objekt);
}

QList<FPDF_PAGEOBJECT> _seitenObjekte(FPDF_PAGE seite) {
    const PdfiumBindungen& p = pd();
    QList<FPDF_PAGEOBJECT> objekte;
    const int anzahl = p.FPDFPage_CountObjects(seite);
    objekte.reserve(anzahl);
    for (int i = 0; i < anzahl; ++i)
        objekte.append(p.FPDFPage_GetObject(seite, i));
    return objekte;
}

// Each return of vonDerEngine comes before the first object is moved, so the caller can still
// write the page itself. Once objects have moved, a failure throws instead.
BewahrteSeite::Geschrieben BewahrteSeite::schreiben(FPDF_DOCUMENT dokument, int index, bool gleichnamig) {
    const PdfiumBindungen& p = pd();
    const QList<FPDF_PAGEOBJECT> jetzt = _seitenObjekte(_seite);

    // The objects that went must be text (the changes take nothing else
    // away); those that stayed still stand first, in their order, and
    // everything after them is new.
    inhalt_bewahren::Plan plan;
    qsizetype k = 0;
    // k advances only over objects that stayed. With old text A, path B and text C, where C went
    // and N was added, the page now holds A, B, N: A and B match, C is noted at place 1 because
    // paths do not count, and N is left as new.
    for (const Stand& s : std::as_const(_vorher)) {
        const bool text = s.typ == FPDF_PAGEOBJ_TEXT;
        if (s.weg) {
            if (!text)
                return Geschrieben::vonDerEngine;
            plan.weg.append({plan.alte, s.groesse});
        } else if (k >= jetzt.size() || jetzt[k++] != s.objekt) {
            return Geschrieben::vonDerEngine;
        }
        if (text)
            ++plan.alte;
    }
    const QList<FPDF_PAGEOBJECT> neue = jetzt.mid(k);
    // Counts new objects of every type, whereas the places in neuerText count text objects only.
    plan.neue = int(neue.size());
    // The places of the new text objects among those of the new stream.
    QHash<FPDF_PAGEOBJECT, int> neuerText;
    for (FPDF_PAGEOBJECT o : neue)
        if (p.FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_TEXT)
            neuerText.insert(o, int(neuerText.size()));
    {
        // Counts text objects exactly as plan.alte did above, so a cut names the same place as its
        // entry in weg.
        int stelle = 0;
        for (const Stand& s : std::as_const(_vorher)) {
            if (s.typ != FPDF_PAGEOBJ_TEXT)
                continue;
            if (s.weg && s.schnitt) {
                inhalt_bewahren::Plan::Schnitt schnitt{stelle, s.schnitt->first, s.schnitt->second, {}};
                for (FPDF_PAGEOBJECT o : s.amOrt)
                    if (const auto it = neuerText.constFind(o); it != neuerText.cend())
                        schnitt.neue.append(*it);
                // If one of the replacing objects is no longer among the new text, the cut is
                // dropped and the plain entry in weg takes the object out whole.
                if (schnitt.neue.size() == s.amOrt.size())
                    plan.schnitte.append(std::move(schnitt));
            }
            ++stelle;
        }
    }
    if (plan.weg.isEmpty() && neue.isEmpty())
        return Geschrieben::ja;
    const QSet<FPDF_PAGEOBJECT> nur(neue.cbegin(), neue.cend());

    // The fresh page reads the page's streams as they are in the file:
    // its objects must be the old ones, one for one.
    EngineSeite frisch(dokument, index);
    if (!frisch)
        return Geschrieben::vonDerEngine;
    const QList<FPDF_PAGEOBJECT> gelesen = _seitenObjekte(frisch.get());
    if (gelesen.size() != _vorher.size())
        return Geschrieben::vonDerEngine;
    for (qsizetype i = 0; i < gelesen.size(); ++i)
        if (p.FPDFPageObj_GetType(gelesen[i]) != _vorher[i].typ)
            return Geschrieben::vonDerEngine;

    // Moving them in page order keeps the places in neuerText true for the new stream. The handles
    // stay valid, since removing an object from the page hands it over without destroying it.
    for (FPDF_PAGEOBJECT o : neue) {
        if (!p.FPDFPage_RemoveObject(_seite, o))
            throw ZustandsFehler(QStringLiteral("Seiteninhalt ließ sich nicht schreiben"));
        p.FPDFPage_InsertObject(frisch.get(), o);
    }
    // Has to come before the content is generated, as the marks are written along with the
    // objects.
    if (gleichnamig)
        _gleichnamigeMarkieren(dokument, frisch.get(), &nur);
    planSetzen(frisch.get(), plan);
    if (!p.FPDFPage_GenerateContent(frisch.get()))
        throw ZustandsFehler(QStringLiteral("Seiteninhalt ließ sich nicht schreiben"));
    return Geschrieben::ja;
}

}  // namespace anmerkungen_schreiben
}  // namespace velmor
