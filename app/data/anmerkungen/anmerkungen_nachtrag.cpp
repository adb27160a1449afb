// The save passes that finish the annotations the engine wrote.
#include "data/anmerkungen/anmerkungen_nachtrag.h"

#include "kern/fehler.h"

#include "data/formular/formular_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace velmor::anmerkungen_nachtrag {

namespace {

QByteArray verweisText(qint64 nummer) { return QByteArray::number(nummer) + " 0 R"; }

// Where `schluessel` stands as a key of the dictionary itself (not inside a
// string or a nested dictionary): the first occurrence outside strings,
// when that lies directly in the outer dictionary.
std::optional<qsizetype> eigenerSchluessel(QByteArrayView dict, QByteArrayView schluessel) {
    QList<qsizetype> positionen;
    for (qsizetype i = dict.indexOf(schluessel); i >= 0; i = dict.indexOf(schluessel, i + 1))
        positionen.append(i);
    const QList<std::optional<qsizetype>> dicts = pdf_nachtrag::_innersteDicts(dict, positionen);
    for (qsizetype k = 0; k < positionen.size(); ++k) {
        if (dicts[k])
            return *dicts[k] == 0 ? std::optional(positionen[k]) : std::nullopt;
    }
    return std::nullopt;
}

// The text string after the key at `position`.
std::optional<QString> textBei(QByteArrayView dict, qsizetype position, QByteArrayView schluessel) {
    if (const auto t = pdf_nachtrag::textAb(dict, position + schluessel.size()))
        return t->first;
    return std::nullopt;
}

// The dictionary cut at its last ">>", trailing white space removed.
QByteArray ohneEnde(const QByteArray& dict) {
    QByteArray text = dict.left(dict.lastIndexOf(">>"));
    while (!text.isEmpty() && QChar::isSpace(uchar(text.back())))
        text.chop(1);
    return text;
}

// The text with the value of the first `schluessel` entry whose value is a
// string (literal or hexadecimal) removed together with the key.
QByteArray ohneStringEintrag(const QByteArray& dict, const QRegularExpression& schluessel) {
    const QString alsText = QString::fromLatin1(dict);
    for (auto it = schluessel.globalMatch(alsText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        qsizetype i = m.capturedEnd();
        while (i < dict.size() && QChar::isSpace(uchar(dict[i])))
            ++i;
        if (i >= dict.size())
            break;
        if (dict[i] != '(' && (dict[i] != '<' || (i + 1 < dict.size() && dict[i + 1] == '<')))
            continue;  // not a string entry
        const qsizetype ende = pdf_nachtrag::stringTokenEnde(dict, i);
        QByteArray text = dict;
        return text.remove(m.capturedStart(), ende - m.capturedStart());
    }
    return dict;
}

// Pop-ups name the annotation that names them with /Popup. The engine
// copies a page with its annotations but leaves a pop-up's /Parent at the
// number its annotation had in the source file, where this file holds some
// other object, often another annotation.
void popupsVerknuepfen(const PdfRoh& roh, PdfAenderungen& aenderungen) {
    if (!roh.nachtragsText().contains("/Popup"))
        return;
    static const QRegularExpression popupTyp(QStringLiteral("/Subtype\\s*/Popup(?![A-Za-z0-9])"));
    for (const qint64 seite : pdf_nachtrag::seitenObjekte(roh)) {
        for (const qint64 a : formular_nachtrag::annotationenDerSeite(roh, seite)) {
            // What stands before the bytes looked through stays as it is.
            if (!roh.imNachtrag(a) && !aenderungen.geaendert(a))
                continue;
            const std::optional<QByteArray> dict = aenderungen.dict(a);
            const std::optional<QByteArray> wert = dict ? pdf_nachtrag::eintragWert(*dict, "/Popup") : std::nullopt;
            const auto popup = wert ? pdf_objekte::zeichen::verweisAb(*wert, 0, wert->size()) : std::nullopt;
            if (!popup || popup->nummer == a || pdf_nachtrag::istStrom(roh, popup->nummer))
                continue;
            const std::optional<QByteArray> popupDict = aenderungen.dict(popup->nummer);
            if (!popupDict || !QString::fromLatin1(*popupDict).contains(popupTyp) ||
                PdfRoh::verweis(*popupDict, "/Parent") == a)
                continue;
            if (const std::optional<QByteArray> ohne = pdf_nachtrag::ohneEintrag(*popupDict, "/Parent"))
                aenderungen.setzen(popup->nummer, pdf_nachtrag::mitEintraegen(*ohne, "/Parent " + verweisText(a)));
        }
    }
}

// Where the array of an "/Annots [" entry opens (its '['), looking from
// `ab`; -1 when there is none. A plain scan: this runs on every save.
qsizetype annotsArray(QByteArrayView text, qsizetype ab = 0) {
    for (qsizetype i = text.indexOf("/Annots", ab); i >= 0; i = text.indexOf("/Annots", i + 1)) {
        const qsizetype k = pdf_objekte::zeichen::leerEnde(text, i + 7, text.size());
        if (k < text.size() && text[k] == '[')
            return k;
    }
    return -1;
}

// Whether an /Annots array of the text holds a dictionary. The next ']'
// and "<<" are looked for again only once an array opens past them, so
// that many arrays read the text once.
bool hatInlineAnnots(QByteArrayView pdf) {
    // The next "<<" and ']' at or after the last array; `pdf.size()` for a
    // ']' that does not come.
    qsizetype dict = -1, zu = -1;
    for (qsizetype k = annotsArray(pdf); k >= 0; k = annotsArray(pdf, k)) {
        if (dict < k && (dict = pdf.indexOf("<<", k)) < 0)
            return false;
        if (zu < k && (zu = pdf.indexOf(']', k)) < 0)
            zu = pdf.size();
        if (dict < zu)
            return true;
    }
    return false;
}

// The pages whose annotations the pass looks at, in page order. A file
// read on a basis: the pages its updates wrote, found among the objects
// there that name /Annots; the page tree is walked only to order more than
// one.
QList<qint64> seitenMitAnnots(const PdfRoh& roh) {
    if (roh.suchAb() == 0)
        return pdf_nachtrag::seitenObjekte(roh);
    QSet<qint64> seiten;
    for (const qint64 nummer : roh.mitSchluessel("/Annots")) {
        const std::optional<QByteArray> dict = roh.imNachtrag(nummer) ? roh.dict(nummer) : std::nullopt;
        if (dict && pdf_nachtrag::eintragWert(*dict, "/Type").value_or(QByteArray()).trimmed() == "/Page")
            seiten.insert(nummer);
    }
    if (seiten.size() < 2)
        return QList<qint64>(seiten.cbegin(), seiten.cend());
    QList<qint64> geordnet;
    for (const qint64 seite : pdf_nachtrag::seitenObjekte(roh))
        if (seiten.contains(seite))
            geordnet.append(seite);
    return geordnet;
}

}  // namespace

PdfNachtrag annotationenIndirekt(const QByteArray& pdf) { return annotationenIndirekt(PdfRoh(pdf)); }

PdfNachtrag annotationenIndirekt(const PdfRoh& roh) {
    // A quick look first: most files hold no inline annotation. On a file
    // an update is appended to, only the pages the update writes are looked
    // at: the file's other pages stay as they stand, and a save does not
    // read through all of its bytes.
    if (!hatInlineAnnots(roh.nachtragsText()))
        return {};

    PdfAenderungen aenderungen(roh);
    for (const qint64 seite : seitenMitAnnots(roh)) {
        const std::optional<QByteArray> koerper = roh.objekt(seite);
        if (!koerper || !koerper->startsWith("<<"))
            continue;
        const qsizetype dictEnde = pdf_nachtrag::dictEnde(*koerper, 0);
        const qsizetype auf = annotsArray(QByteArrayView(*koerper).first(dictEnde));
        if (auf < 0)
            continue;
        const qsizetype zu = pdf_nachtrag::arrayEnde(*koerper, auf);
        const QByteArrayView array = QByteArrayView(*koerper).sliced(auf, zu - auf);
        if (!array.contains("<<"))
            continue;
        QByteArray neu = "[";
        for (qsizetype i = 1; i < array.size() - 1;) {
            if (array.sliced(i).startsWith("<<")) {
                const qsizetype ende = pdf_nachtrag::dictEnde(array, i);
                neu += " " + QByteArray::number(aenderungen.neu(array.sliced(i, ende - i).toByteArray())) + " 0 R ";
                i = ende;
            } else if (array[i] == '(' || array[i] == '<') {
                // A string is copied whole, whatever it holds.
                const qsizetype ende = std::min(pdf_nachtrag::stringTokenEnde(array, i), array.size() - 1);
                neu += array.sliced(i, ende - i).toByteArray();
                i = ende;
            } else {
                neu += array[i++];
            }
        }
        neu += "]";
        QByteArray text = *koerper;
        aenderungen.setzen(seite, text.replace(auf, zu - auf, neu));
    }
    return aenderungen.nachtrag();
}

PdfNachtrag korrekturenSchreiben(const QByteArray& pdf) { return korrekturenSchreiben(PdfRoh(pdf)); }

PdfNachtrag korrekturenSchreiben(const PdfRoh& roh) {
    const QList<qint64> carets = roh.mitSchluessel("/VelmorCaret");
    const QList<qint64> streichungen = roh.mitSchluessel("/VelmorErsetzen");
    const QList<qint64> symbole = roh.mitSchluessel("/VelmorSymbol");
    if (carets.isEmpty() && streichungen.isEmpty() && symbole.isEmpty())
        return {};

    static const QRegularExpression textTyp(QStringLiteral("/Subtype\\s*/Text(?![A-Za-z])"));
    static const QRegularExpression name(QStringLiteral("/Name\\s*(\\((?:[^\\\\)]|\\\\.)*\\)|<[^<>]*>|/[^\\s/<>\\[\\]()]*)"));
    static const QRegularExpression inhalt(QStringLiteral("/Contents(?![A-Za-z0-9])"));
    PdfAenderungen aenderungen(roh);
    // Icons first, so that a note that becomes a Caret below loses the name
    // written here with every other /Name.
    for (const qint64 nummer : symbole) {
        const std::optional<QByteArray> dict = aenderungen.dict(nummer);
        const std::optional<qsizetype> marke = dict ? eigenerSchluessel(*dict, "/VelmorSymbol") : std::nullopt;
        const std::optional<QString> symbol = marke ? textBei(*dict, *marke, "/VelmorSymbol") : std::nullopt;
        if (!symbol || symbol->isEmpty() || pdf_nachtrag::istStrom(roh, nummer))
            continue;
        const std::optional<QByteArray> ohneMarke = pdf_nachtrag::ohneEintrag(*dict, "/VelmorSymbol");
        const std::optional<QByteArray> ohneName = ohneMarke ? pdf_nachtrag::ohneEintrag(*ohneMarke, "/Name") : std::nullopt;
        if (ohneName)
            aenderungen.setzen(nummer, pdf_nachtrag::mitEintraegen(*ohneName, "/Name " + pdf_nachtrag::pdfName(*symbol)));
    }
    QHash<QString, qint64> paare;  // pair id to the Caret's number
    for (const qint64 nummer : carets) {
        const std::optional<QByteArray> dict = aenderungen.dict(nummer);
        if (!dict)
            continue;
        const std::optional<qsizetype> marke = eigenerSchluessel(*dict, "/VelmorCaret");
        if (!marke)
            continue;
        QString text = QString::fromLatin1(*dict);
        const QRegularExpressionMatch typ = textTyp.match(text);
        if (!typ.hasMatch())
            continue;
        const bool ersetzen = textBei(*dict, *marke, "/VelmorCaret") == QLatin1String("ersetzen");
        text.replace(typ.capturedStart(), typ.capturedLength(), QStringLiteral("/Subtype /Caret"));
        const QRegularExpressionMatch n = name.match(text);
        if (n.hasMatch())
            text.remove(n.capturedStart(), n.capturedLength());
        QByteArray neu = ohneEnde(text.toLatin1());
        neu += " /Sy /None /RD [0 0 0 0] ";
        if (ersetzen)
            neu += "/IT /Replace ";
        neu += "/Subj " + pdf_nachtrag::pdfText(ersetzen ? QStringLiteral("Replacement Text")
                                                          : QStringLiteral("Inserted Text")) +
               ">>";
        aenderungen.setzen(nummer, neu);
        if (const std::optional<qsizetype> teil = eigenerSchluessel(*dict, "/VelmorTeil")) {
            if (const std::optional<QString> id = textBei(*dict, *teil, "/VelmorTeil"))
                paare.insert(*id, nummer);
        }
    }
    for (const qint64 nummer : streichungen) {
        const std::optional<QByteArray> dict = aenderungen.dict(nummer);
        if (!dict)
            continue;
        const std::optional<qsizetype> marke = eigenerSchluessel(*dict, "/VelmorErsetzen");
        if (!marke)
            continue;
        const std::optional<QString> id = textBei(*dict, *marke, "/VelmorErsetzen");
        if (!id || !paare.contains(*id))
            continue;
        QByteArray neu = ohneEnde(ohneStringEintrag(*dict, inhalt));
        neu += " /IRT " + verweisText(paare.value(*id)) + " /RT /Group /IT /StrikeOutTextEdit /Subj " +
               pdf_nachtrag::pdfText(QStringLiteral("Cross-Out")) + ">>";
        aenderungen.setzen(nummer, neu);
    }
    return aenderungen.nachtrag();
}

PdfNachtrag antwortenVerknuepfen(const QByteArray& pdf) { return antwortenVerknuepfen(PdfRoh(pdf)); }

PdfNachtrag antwortenVerknuepfen(const PdfRoh& roh) {
    PdfAenderungen aenderungen(roh);
    const QList<qint64> objekte = pdf_nachtrag::mitSchluesseln(roh, {"/VelmorIRT", "/VelmorID"});
    if (objekte.isEmpty()) {
        popupsVerknuepfen(roh, aenderungen);
        return aenderungen.nachtrag();
    }

    static const QRegularExpression marke(QStringLiteral("/Velmor(?:ID|IRT)(?![A-Za-z0-9])\\s*(?:\\(|<(?!<))"));
    QHash<QString, qint64> ids;
    // Answering dictionaries: number, their text, where their first
    // /VelmorIRT starts.
    struct Antwort {
        qint64 nummer;
        QByteArray text;
        qsizetype marke;
    };
    QList<Antwort> antworten;
    // Annotations of other programs that got replies ("f" ids): the mark
    // that named them is ours alone and goes once the replies point at
    // them. The replies are recognised later by their /IRT.
    QList<qint64> fremdeZiele;
    pdf_nachtrag::markierteDicts(aenderungen, objekte, marke, [&](const MarkiertesDict& d) {
        std::optional<qsizetype> ersteAntwort;
        for (const qsizetype position : d.marken) {
            const bool irt = QByteArrayView(d.text).sliced(position).startsWith("/VelmorIRT");
            if (irt) {
                if (!ersteAntwort)
                    ersteAntwort = position;
            } else if (const std::optional<QString> id = textBei(d.text, position, "/VelmorID")) {
                ids.insert(*id, d.nummer);
                if (id->startsWith(QLatin1Char('f')))
                    fremdeZiele.append(d.nummer);
            }
        }
        if (ersteAntwort)
            antworten.append({d.nummer, d.text, *ersteAntwort});
    });
    for (const Antwort& a : antworten) {
        const qsizetype wert = a.marke + QByteArrayView("/VelmorIRT").size();
        const auto id = pdf_nachtrag::textAb(a.text, wert);
        if (!id)
            continue;
        QByteArray text = a.text;
        const auto eltern = ids.constFind(id->first);
        text.replace(a.marke, id->second - a.marke,
                     eltern == ids.constEnd() ? QByteArray() : "/IRT " + verweisText(*eltern));
        // A stream holding the key in its dictionary keeps its data only
        // when it is not written again.
        if (a.nummer >= roh.groesse() || !pdf_nachtrag::istStrom(roh, a.nummer))
            aenderungen.setzen(a.nummer, text);
    }
    for (const qint64 nummer : std::as_const(fremdeZiele)) {
        if (nummer < roh.groesse() && pdf_nachtrag::istStrom(roh, nummer))
            continue;
        if (const std::optional<QByteArray> dict = aenderungen.dict(nummer))
            if (const std::optional<QByteArray> ohne = pdf_nachtrag::ohneEintrag(*dict, "/VelmorID"))
                aenderungen.setzen(nummer, *ohne);
    }
    // Last, so that a pop-up's other changes of this pass stay.
    popupsVerknuepfen(roh, aenderungen);
    return aenderungen.nachtrag();
}

namespace {

// An annotation as the pop-up pass compares it: its subtype and its
// rectangle, normalised. The engine copies both, the numbers at single
// precision.
struct AnnotBild {
    QByteArray art;
    std::optional<std::array<double, 4>> rechteck;
    std::optional<qint64> popup;
    std::optional<qint64> eltern;

    bool gleich(const AnnotBild& o) const {
        if (art != o.art || rechteck.has_value() != o.rechteck.has_value())
            return false;
        for (int i = 0; rechteck && i < 4; ++i)
            if (std::abs((*rechteck)[i] - (*o.rechteck)[i]) > 0.01)
                return false;
        return true;
    }
};

template <typename Aufloesen>
AnnotBild annotBild(const PdfDict& d, const Aufloesen& zahl) {
    AnnotBild b;
    if (const PdfWert* art = d.wert("/Subtype"); art && art->name())
        b.art = art->name()->name;
    if (const PdfWert* r = d.wert("/Rect"); r && r->liste() && r->liste()->size() == 4) {
        std::array<double, 4> werte{};
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i) {
            const std::optional<double> z = zahl((*r->liste())[i]);
            ok = z && std::isfinite(*z);
            werte[i] = z.value_or(0);
        }
        if (ok)
            b.rechteck = std::array<double, 4>{std::min(werte[0], werte[2]), std::min(werte[1], werte[3]),
                                               std::max(werte[0], werte[2]), std::max(werte[1], werte[3])};
    }
    if (const PdfWert* p = d.wert("/Popup"); p && p->verweis())
        b.popup = p->verweis()->nummer;
    if (const PdfWert* p = d.wert("/Parent"); p && p->verweis())
        b.eltern = p->verweis()->nummer;
    return b;
}

// The n-th annotation (0-based) of `liste` that looks like `bild`.
std::optional<qint64> nteGleiche(const QList<std::pair<qint64, AnnotBild>>& liste, const AnnotBild& bild, int n) {
    for (const auto& [nummer, b] : liste)
        if (b.gleich(bild) && n-- == 0)
            return nummer;
    return std::nullopt;
}

}  // namespace

PdfNachtrag popupElternUebernehmen(const QByteArray& pdf,
                                   const QList<std::optional<formular_nachtrag::SeitenUrsprung>>& herkunft,
                                   const QMap<int, QByteArray>& quellen) {
    if (!pdf.contains("/Popup") || quellen.isEmpty())
        return {};
    const PdfRoh roh(pdf);
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    PdfAenderungen aenderungen(roh);
    // Each source read once, with its page objects.
    std::map<int, std::pair<std::unique_ptr<PdfObjekte>, QList<qint64>>> gelesen;
    const auto quelle = [&](int q) -> std::pair<std::unique_ptr<PdfObjekte>, QList<qint64>>& {
        auto it = gelesen.find(q);
        if (it == gelesen.end()) {
            auto objekte = std::make_unique<PdfObjekte>(PdfObjekte::text(quellen.value(q)));
            QList<qint64> seitenDort = objekte->seitenNummern();
            it = gelesen.emplace(q, std::make_pair(std::move(objekte), std::move(seitenDort))).first;
        }
        return it->second;
    };
    const auto ausZahl = [](const PdfWert& w) { return w.zahl(); };
    for (qsizetype j = 0; j < seiten.size() && j < herkunft.size(); ++j) {
        const std::optional<formular_nachtrag::SeitenUrsprung>& ursprung = herkunft[j];
        if (!ursprung || !quellen.contains(ursprung->quelle))
            continue;
        // The page's annotations as written, in /Annots order.
        QList<std::pair<qint64, AnnotBild>> neue;
        for (const qint64 a : formular_nachtrag::annotationenDerSeite(roh, seiten[j])) {
            if (pdf_nachtrag::istStrom(roh, a))
                continue;
            const std::optional<QByteArray> text = aenderungen.dict(a);
            try {
                if (const std::shared_ptr<const PdfDict> d = text ? PdfParser(*text).wert().dict() : nullptr)
                    neue.append({a, annotBild(*d, ausZahl)});
            } catch (const FormatFehler&) {
            }
        }
        QHash<qint64, qint64> benannt;  // pop-up → the annotation whose /Popup names it
        bool popups = false;
        for (const auto& [a, b] : std::as_const(neue)) {
            if (b.popup && *b.popup != a && !benannt.contains(*b.popup))
                benannt.insert(*b.popup, a);
            popups = popups || (b.art == "/Popup" && b.eltern);
        }
        if (!popups)
            continue;
        const auto& [objekte, quellSeiten] = quelle(ursprung->quelle);
        if (ursprung->seite < 1 || ursprung->seite > quellSeiten.size())
            continue;
        // The source page's annotations, as the engine had them to copy.
        const std::shared_ptr<const PdfDict> quellSeite = objekte->dict(PdfVerweis{quellSeiten[ursprung->seite - 1]});
        const std::shared_ptr<const PdfListe> quellListe =
            quellSeite && quellSeite->wert("/Annots") ? objekte->array(*quellSeite->wert("/Annots")) : nullptr;
        QList<std::pair<qint64, AnnotBild>> alte;
        for (const PdfWert& w : quellListe ? *quellListe : PdfListe())
            if (const std::optional<PdfVerweis> v = w.verweis())
                if (const std::shared_ptr<const PdfDict> d = objekte->dict(w))
                    alte.append({v->nummer, annotBild(*d, [&](const PdfWert& z) { return objekte->zahl(z); })});
        // The copy of each source annotation that a named pop-up shows:
        // the pop-ups of one parent share its old number.
        QHash<qint64, qint64> kopieVon;
        for (const auto& [a, b] : std::as_const(neue))
            if (b.art == "/Popup" && b.eltern && benannt.contains(a) && !kopieVon.contains(*b.eltern))
                kopieVon.insert(*b.eltern, benannt.value(a));
        for (const auto& [a, b] : std::as_const(neue)) {
            if (b.art != "/Popup" || !b.eltern)
                continue;
            std::optional<qint64> eltern;
            if (benannt.contains(a)) {
                eltern = benannt.value(a);
            } else if (kopieVon.contains(*b.eltern)) {
                eltern = kopieVon.value(*b.eltern);
            } else {
                // The annotation of the source page with that number, and
                // the one here in its place.
                for (qsizetype i = 0; i < alte.size(); ++i) {
                    if (alte[i].first != *b.eltern)
                        continue;
                    int rang = 0;
                    for (qsizetype k = 0; k < i; ++k)
                        rang += alte[k].second.gleich(alte[i].second) ? 1 : 0;
                    eltern = nteGleiche(neue, alte[i].second, rang);
                    break;
                }
            }
            if (eltern == b.eltern)
                continue;
            const std::optional<QByteArray> text = aenderungen.dict(a);
            std::optional<QByteArray> ohne = text ? pdf_nachtrag::ohneEintrag(*text, "/Parent") : std::nullopt;
            if (!ohne)
                continue;
            aenderungen.setzen(a, eltern ? pdf_nachtrag::mitEintraegen(*ohne, "/Parent " + verweisText(*eltern)) : *ohne);
        }
    }
    return aenderungen.nachtrag();
}

PdfNachtrag markupGeometrie(const QByteArray& pdf) {
    const PdfRoh roh(pdf);
    const QList<qint64> markiert = roh.mitSchluessel("/VelmorGroesse");
    if (markiert.isEmpty())
        return {};
    PdfAenderungen aenderungen(roh);
    for (const qint64 nummer : markiert) {
        const std::optional<QByteArray> dict = aenderungen.dict(nummer);
        if (!dict || pdf_nachtrag::istStrom(roh, nummer))
            continue;
        const std::optional<qsizetype> marke = eigenerSchluessel(*dict, "/VelmorGroesse");
        const std::optional<QString> text = marke ? textBei(*dict, *marke, "/VelmorGroesse") : std::nullopt;
        std::optional<QByteArray> neu = pdf_nachtrag::ohneEintrag(*dict, "/VelmorGroesse");
        if (!text || !neu)
            continue;
        const QStringList teile = text->split(' ', Qt::SkipEmptyParts);
        bool ok = teile.size() == 3;
        double m[3]{};
        for (int k = 0; ok && k < 3; ++k)
            m[k] = teile[k].toDouble(&ok);
        for (const QByteArrayView schluessel : {QByteArrayView("/L"), QByteArrayView("/Vertices"), QByteArrayView("/CL")}) {
            const std::optional<QByteArray> wert = ok ? pdf_nachtrag::eintragWert(*neu, schluessel) : std::nullopt;
            if (!wert || !wert->trimmed().startsWith('[') || !wert->trimmed().endsWith(']'))
                continue;
            const QByteArray innen = wert->trimmed().mid(1).chopped(1);
            const QList<QByteArray> zahlen = innen.simplified().split(' ');
            QByteArray abgebildet = " " + schluessel.toByteArray() + " [";
            bool zahlenOk = !innen.trimmed().isEmpty();
            for (qsizetype k = 0; zahlenOk && k < zahlen.size(); ++k) {
                const double v = zahlen[k].toDouble(&zahlenOk);
                abgebildet += (k ? " " : "") + pdf_nachtrag::_z(k % 2 == 0 ? v * m[0] + m[1] : v * m[0] + m[2]);
            }
            const std::optional<QByteArray> ohne = pdf_nachtrag::ohneEintrag(*neu, schluessel);
            if (zahlenOk && ohne)
                neu = pdf_nachtrag::mitEintraegen(*ohne, abgebildet + "]");
        }
        aenderungen.setzen(nummer, *neu);
    }
    return aenderungen.nachtrag();
}

}  // namespace velmor::anmerkungen_nachtrag
