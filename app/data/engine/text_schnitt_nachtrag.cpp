#include "data/engine/text_schnitt_nachtrag.h"

#include "data/seitentext/text_schnitt.h"
#include "data/pdf/inhalt_strom.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"
#include "kern/fehler.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace velmor::text_schnitt {

namespace {

// What the clips of one page may add to its content in all: a group of many
// words that clips many objects is copied in front of each of them.
constexpr qint64 maxZuwachs = qint64(16) << 20;

enum class Art { fremd, text, geschnitten };

QList<int> gruppenAus(const InhaltsAnweisung& a) {
    QList<int> gruppen;
    const std::shared_ptr<const PdfDict> d = a.operanden.value(1).dict();
    const PdfWert* w = d ? d->wert(QByteArray("/") + k_gruppen) : nullptr;
    const PdfZeichenkette* z = w ? w->zeichenkette() : nullptr;
    if (!z)
        return gruppen;
    for (const QByteArray& teil : z->bytes.split(' ')) {
        bool ok = false;
        const int g = teil.toInt(&ok);
        if (ok && g > 0)
            gruppen.append(g);
    }
    return gruppen;
}

// The mark a "BDC" opens, when it is one of ours.
std::optional<Art> unsere(const InhaltsAnweisung& a) {
    if (a.op != "BDC" || a.operanden.size() != 2)
        return std::nullopt;
    if (a.operanden[0].istName(QByteArray("/") + k_text))
        return Art::text;
    if (a.operanden[0].istName(QByteArray("/") + k_geschnitten))
        return Art::geschnitten;
    return std::nullopt;
}

struct Seite {
    // Per group, the operators of its text objects as they clip: inside
    // one text block, each with its own text matrix; a text the block
    // already holds is not added again (a page edited twice holds the
    // copy a former save set in front of what it clips).
    QHash<int, QByteArray> gruppen;
    QHash<int, QSet<QByteArray>> texte;
    qint64 zuwachs = 0;
};

bool nurLeer(QByteArrayView t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; });
}

// Marked objects that follow each other with the same clip share one q … Q
// that sets it, so the text is copied once per run rather than once per
// object.
QByteArray strom(QByteArrayView inhalt, Seite& seite) {
    InhaltsLeser leser(inhalt);
    InhaltsAnweisung a;
    QByteArray aus;
    aus.reserve(inhalt.size());
    qsizetype kopiert = 0;
    const auto weglassen = [&] {
        aus += inhalt.sliced(kopiert, a.start - kopiert);
        kopiert = a.ende;
    };
    QList<Art> offen;
    QList<int> textGruppen;  // innermost last
    std::optional<QList<int>> lauf;
    bool nachObjekt = false;  // the last instruction ended an object of the run
    bool imText = false;
    bool mitMatrix = false;
    bool unsichtbar = false;
    QByteArray text;
    // Where the output stood at the start of the innermost clipping text
    // object, and whether that object only repeats a text of its group.
    qsizetype textAb = -1;
    bool doppelt = false;
    while (leser.naechste(a)) {
        const std::optional<Art> art = unsere(a);
        const QList<int> gruppen = art ? gruppenAus(a) : QList<int>();
        const bool weiter = nachObjekt && art == Art::geschnitten && lauf == gruppen &&
                            nurLeer(inhalt.sliced(kopiert, a.start - kopiert));
        if (lauf && nachObjekt && !weiter) {
            aus += "\nQ";
            lauf.reset();
        }
        nachObjekt = false;
        if (art) {
            weglassen();
            offen.append(*art);
            if (*art == Art::text) {
                textGruppen.append(gruppen.value(0));
                textAb = aus.size();
                doppelt = false;
            } else if (!weiter) {
                QByteArray schnitt = "q";
                for (const int g : gruppen) {
                    const auto it = seite.gruppen.constFind(g);
                    if (it == seite.gruppen.cend() || seite.zuwachs + it->size() > maxZuwachs)
                        continue;
                    // Invisible and clipping: at its end the text's
                    // outlines narrow the clip of this q … Q.
                    schnitt += " BT 7 Tr " + *it + "ET";
                    seite.zuwachs += it->size();
                }
                aus += schnitt + '\n';
                lauf = gruppen;
            }
            continue;
        }
        if (a.op == "BDC" || a.op == "BMC") {
            offen.append(Art::fremd);
            continue;
        }
        if (a.op == "EMC") {
            if (offen.isEmpty())
                continue;
            const Art zu = offen.takeLast();
            if (zu == Art::fremd)
                continue;
            weglassen();
            if (zu == Art::text && doppelt && textAb >= 0) {
                // An invisible text the group already holds draws nothing
                // and clips nothing more: it is the copy a former save set
                // in front of what it clipped, written as an object of its
                // own by the engine. It goes, so that edits do not pile up
                // copies.
                aus.truncate(textAb);
            }
            if (zu == Art::text) {
                textAb = -1;
                doppelt = false;
            }
            if (zu == Art::text && !textGruppen.isEmpty())
                textGruppen.removeLast();
            else if (zu == Art::geschnitten)
                nachObjekt = lauf.has_value();
            continue;
        }
        const int gruppe = textGruppen.isEmpty() ? 0 : textGruppen.last();
        if (gruppe <= 0)
            continue;
        if (a.op == "BT") {
            imText = true;
            mitMatrix = false;
            unsichtbar = false;
            text.clear();
        } else if (a.op == "ET") {
            if (imText) {
                // Without a matrix the engine's text stands at the origin;
                // in a block of several it would start where the last ended.
                if (!mitMatrix)
                    text.prepend("1 0 0 1 0 0 Tm ");
                if (!seite.texte[gruppe].contains(text)) {
                    seite.texte[gruppe].insert(text);
                    seite.gruppen[gruppe] += text;
                } else {
                    doppelt = unsichtbar;
                }
            }
            imText = false;
        } else if (imText) {
            if (a.op == "Tm")
                mitMatrix = true;
            if (a.op == "Tr")
                unsichtbar = a.operanden.value(0).zahl() == 7;
            text += (a.op == "Tr" ? QByteArray("7 Tr") : inhalt.sliced(a.start, a.ende - a.start).toByteArray()) + ' ';
        }
    }
    if (lauf)
        aus += "\nQ";
    aus += inhalt.sliced(kopiert);
    return aus;
}

bool markiert(const QByteArray& daten) {
    return daten.contains(k_text) || daten.contains(k_geschnitten);
}

}  // namespace

QList<QByteArray> schnitteSetzen(const QList<QByteArray>& stroeme) {
    Seite seite;
    QList<QByteArray> neu;
    neu.reserve(stroeme.size());
    for (const QByteArray& s : stroeme)
        neu.append(markiert(s) ? strom(s, seite) : s);
    return neu;
}

PdfNachtrag schnitteSetzen(const PdfRoh& roh, const QList<int>& seiten) {
    if (seiten.isEmpty())
        return {};
    const QList<qint64> alle = pdf_nachtrag::seitenObjekte(roh);
    const PdfObjekte objekte = PdfObjekte::text(roh.daten());
    PdfAenderungen aenderungen(roh);
    for (const int index : seiten) {
        if (index < 0 || index >= alle.size())
            continue;
        const QList<qint64> nummern = inhalt_strom::seitenStroeme(objekte, alle[index]);
        QList<QByteArray> daten;
        bool lesbar = true;
        for (const qint64 n : std::as_const(nummern)) {
            const std::optional<QByteArray> s = objekte.stromDaten(n, qint64(64) << 20);
            lesbar = lesbar && s.has_value();
            daten.append(s.value_or(QByteArray()));
        }
        if (!lesbar)
            continue;
        QList<QByteArray> neu;
        try {
            neu = schnitteSetzen(daten);
        } catch (const FormatFehler&) {
            continue;
        }
        for (qsizetype k = 0; k < nummern.size(); ++k) {
            if (neu[k] == daten[k])
                continue;
            std::optional<QByteArray> rest = roh.dict(nummern[k]);
            for (const char* schluessel : {"/Filter", "/DecodeParms", "/Length"})
                rest = rest ? pdf_nachtrag::ohneSchluessel(*rest, schluessel) : std::nullopt;
            if (!rest)
                continue;
            const QByteArray gepackt = qCompress(neu[k], 6).mid(4);
            aenderungen.setzen(nummern[k], pdf_nachtrag::mitEintraegen(*rest, "/Filter /FlateDecode /Length " +
                                                                                   QByteArray::number(gepackt.size())) +
                                               "\nstream\n" + gepackt + "\nendstream");
        }
    }
    return aenderungen.nachtrag();
}

QByteArray schnitteGesetzt(const QByteArray& pdf, const QList<int>& seiten) {
    if (seiten.isEmpty())
        return pdf;
    const PdfRoh roh(pdf);
    return schnitteSetzen(roh, seiten).angehaengt(pdf);
}

}  // namespace velmor::text_schnitt
