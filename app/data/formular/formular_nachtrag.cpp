// The form-field pass and the tab order of pages.
#include "data/formular/formular_nachtrag.h"

#include "kern/fehler.h"
#include "data/formular/formular_rechnen.h"
#include "data/pdf/pdf_aufbau.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <QByteArrayList>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace velmor::formular_nachtrag {

using pdf_nachtrag::_z;

namespace {

QByteArray verweisText(qint64 nummer) { return QByteArray::number(nummer) + " 0 R"; }

QByteArray verweisListe(const QList<qint64>& nummern) {
    QByteArrayList teile;
    for (const qint64 n : nummern)
        teile << verweisText(n);
    return teile.join(' ');
}

struct MarkiertesWidget {
    QByteArray text;
    qint64 nummer;
};

struct Platzhalter {
    QByteArray text;
    qint64 nummer;
    std::optional<qint64> seite;
    std::optional<QString> id;
};

struct OptionsGruppe {
    qint64 eltern = 0;
    QList<qint64> kinder;
    bool pflicht = false;
    QByteArray gewaehlt = "/Off";
};

// The dictionary a value stands for: itself, or the object a reference
// names; none for anything else.
std::optional<QByteArray> alsDict(const PdfRoh& roh, const std::optional<QByteArray>& wert) {
    if (!wert)
        return std::nullopt;
    if (wert->startsWith("<<"))
        return *wert;
    if (const auto verweis = pdf_objekte::zeichen::verweisAb(*wert, 0, wert->size()))
        return roh.dict(verweis->nummer);
    return std::nullopt;
}

qint64 feldFlags(QByteArrayView dict) { return pdf_objekte::zeichen::zahlNach(dict, "/Ff").value_or(0); }

// The entries of a field's /Opt, written inline or named by a reference;
// empty for none or one that does not parse.
PdfListe optionenListe(const PdfRoh& roh, QByteArrayView feld) {
    std::optional<QByteArray> wert = pdf_nachtrag::eintragWert(feld, "/Opt");
    if (wert)
        if (const auto v = pdf_objekte::zeichen::verweisAb(*wert, 0, wert->size()))
            wert = roh.objekt(v->nummer);
    if (!wert || !wert->trimmed().startsWith('['))
        return {};
    try {
        if (const std::shared_ptr<const PdfListe> liste = PdfParser(*wert).wert().liste())
            return *liste;
    } catch (const FormatFehler&) {
    }
    return {};
}

// The texts of a button field's /Opt: the export value of each widget.
QStringList optionenVon(const PdfRoh& roh, QByteArrayView feld) {
    QStringList texte;
    for (const PdfWert& w : optionenListe(roh, feld))
        texte << (w.zeichenkette() ? w.zeichenkette()->text() : QString());
    return texte;
}

// The form's field tree as /Fields and /Kids lay it out: which field lists
// each node. A reader that walks the tree names a widget without /Parent
// after the field that lists it.
using Aufgelistet = QHash<qint64, qint64>;

// A widget of the pages with the full name of its field and the object that
// holds the field's value (the first one with /T on the way up).
struct WidgetFeld {
    qint64 widget;
    QString name;
    std::optional<qint64> terminal;
};

// The field of each widget of the pages: the partial names from the widget up to
// the root, through /Parent as readers follow it, else through the field
// that lists the node.
QList<WidgetFeld> widgetFelder(const PdfAenderungen& aenderungen, const QList<MarkiertesWidget>& widgets,
                               const Aufgelistet& aufgelistet) {
    QList<WidgetFeld> felder;
    KinderListen kinder;
    // Each node read once: the many kids of one field climb through the
    // same parent, whose dictionary grows with its /Kids.
    struct Knoten {
        std::optional<QString> t;
        std::optional<qint64> darueber;
    };
    QHash<qint64, Knoten> knoten;
    const auto lesen = [&](qint64 n) -> const Knoten& {
        if (const auto it = knoten.constFind(n); it != knoten.cend())
            return *it;
        const QByteArray dict = aenderungen.dict(n).value_or(QByteArray("<< >>"));
        Knoten k{pdf_nachtrag::_tLesen(dict), _feldDarueber(aenderungen.roh(), n, dict, kinder)};
        if (!k.darueber && !PdfRoh::verweis(dict, "/Parent"))
            if (const auto liste = aufgelistet.constFind(n); liste != aufgelistet.cend())
                k.darueber = *liste;
        return *knoten.insert(n, std::move(k));
    };
    for (const MarkiertesWidget& w : widgets) {
        QStringList teile;
        std::optional<qint64> terminal;
        QSet<qint64> besucht;
        // Readers name no field from deeper than a form may reach.
        for (std::optional<qint64> n = w.nummer; n && !besucht.contains(*n) && besucht.size() <= pdf_aufbau::maxFeldTiefe;) {
            besucht.insert(*n);
            const Knoten& k = lesen(*n);
            if (k.t) {
                teile.prepend(*k.t);
                if (!terminal)
                    terminal = n;
            }
            n = k.darueber;
        }
        felder.append({w.nummer, teile.join(QLatin1Char('.')), terminal});
    }
    return felder;
}

// Widgets of a field whose value is set lose values of their own: the value
// is the field's, and readers that take a widget's own /V first would show
// the old one beside the new.
void widgetWerteEntfernen(PdfAenderungen& aenderungen, const QList<WidgetFeld>& felder, const QSet<QString>& gesetzt) {
    for (const WidgetFeld& f : felder) {
        if (!f.terminal || *f.terminal == f.widget || !gesetzt.contains(f.name) ||
            pdf_nachtrag::istStrom(aenderungen.roh(), f.widget))
            continue;
        std::optional<QByteArray> text = aenderungen.dict(f.widget);
        bool geaendert = false;
        for (const char* schluessel : {"/V", "/I", "/RV"})
            while (text && pdf_nachtrag::eintragWert(*text, schluessel))
                if (const std::optional<QByteArray> ohne = pdf_nachtrag::ohneEintrag(*text, schluessel)) {
                    text = ohne;
                    geaendert = true;
                } else {
                    break;
                }
        if (geaendert)
            aenderungen.setzen(f.widget, *text);
    }
}

// The value a choice field stores for the text of one of its options: the
// export value paired with it in /Opt, else the text itself.
QString gespeicherterWert(const PdfRoh& roh, QByteArrayView feld, const QString& text) {
    for (const PdfWert& w : optionenListe(roh, feld))
        if (const std::shared_ptr<const PdfListe> paar = w.liste(); paar && paar->size() == 2 &&
            (*paar)[0].zeichenkette() && (*paar)[1].zeichenkette() && (*paar)[1].zeichenkette()->text() == text)
            return (*paar)[0].zeichenkette()->text();
    return text;
}

// Text and choice fields of one name that are fields of their own each take
// the value set: the engine fills only the first of them (it draws the
// widgets of all), and readers that take each field's value would show the
// old one on the others.
void gleichnamigeSetzen(PdfAenderungen& aenderungen, const QList<WidgetFeld>& felder,
                        const QMap<QString, QString>& textWerte) {
    QHash<QString, QList<qint64>> terminale;
    QSet<qint64> gesehen;
    for (const WidgetFeld& f : felder)
        if (f.terminal && textWerte.contains(f.name) && !gesehen.contains(*f.terminal)) {
            gesehen.insert(*f.terminal);
            terminale[f.name].append(*f.terminal);
        }
    for (auto it = terminale.cbegin(); it != terminale.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        for (const qint64 feld : it.value()) {
            const std::optional<QByteArray> text = aenderungen.dict(feld);
            if (!text || pdf_nachtrag::istStrom(aenderungen.roh(), feld))
                continue;
            const QString wert = gespeicherterWert(aenderungen.roh(), *text, textWerte.value(it.key()));
            QByteArray neu = pdf_nachtrag::ohneEintrag(*text, "/I").value_or(*text);
            neu = pdf_nachtrag::ohneEintrag(neu, "/V").value_or(neu);
            aenderungen.setzen(feld, pdf_nachtrag::mitEintraegen(neu, "/V " + pdf_nachtrag::pdfText(wert)));
        }
    }
}

// Existing check boxes and radio buttons take their new state.
void schalterSetzen(PdfAenderungen& aenderungen, const QList<WidgetFeld>& widgetFelder,
                    const QMap<QString, QString>& schalterWerte) {
    if (schalterWerte.isEmpty())
        return;
    QMap<qint64, QByteArray> neueWerte;  // terminal field to its new /V
    QList<qint64> felder;                // in order of first change
    QSet<qint64> geaendert;
    // The widgets to switch with their field and on-state, and the
    // export values each field's widgets have: widgets of one check box with
    // states of their own are on only where the value names theirs.
    struct Schalter {
        QByteArray text;
        qint64 widget;
        qint64 feld;
        QByteArray an;
        QString wert;
        QString export_;
    };
    QList<Schalter> schalter;
    QHash<qint64, QList<qint64>> widgetsDesFelds;  // in the order they are met
    for (const auto& [widget, name, terminal] : widgetFelder) {
        const auto wert = schalterWerte.constFind(name);
        if (!terminal || wert == schalterWerte.constEnd())
            continue;
        const std::optional<QByteArray> widgetText = aenderungen.dict(widget);
        const std::optional<QByteArray> an = widgetText ? _anZustand(aenderungen, *widgetText) : std::nullopt;
        if (!an)
            continue;
        schalter.append({*widgetText, widget, *terminal, *an, *wert, pdf_nachtrag::_nameLesen(*an)});
        widgetsDesFelds[*terminal].append(widget);
    }
    // A field with /Opt exports the text at each widget's place among its
    // widgets instead of the state's name: its kids in order, then those
    // only found on the pages.
    QHash<qint64, QSet<QString>> exporte;
    // A file's /Kids may be long: every list below is looked up by hash.
    QHash<qint64, QList<qsizetype>> schalterDesFelds;
    for (qsizetype i = 0; i < schalter.size(); ++i)
        schalterDesFelds[schalter[i].feld].append(i);
    for (auto it = widgetsDesFelds.cbegin(); it != widgetsDesFelds.cend(); ++it) {
        const QByteArray feldText = aenderungen.dict(it.key()).value_or(QByteArray("<< >>"));
        const QStringList optionen = optionenVon(aenderungen.roh(), feldText);
        if (optionen.isEmpty())
            continue;
        const QSet<qint64> eigene(it.value().cbegin(), it.value().cend());
        QHash<qint64, qsizetype> folge;  // widget → its place
        const auto anhaengen = [&](qint64 w) {
            if (!folge.contains(w))
                folge.insert(w, folge.size());
        };
        if (it.key() != it.value().first() || it.value().size() > 1)
            if (const auto kids = pdf_nachtrag::eintragWert(feldText, "/Kids"))
                for (const qint64 k : _verweisListe(aenderungen.roh(), *kids))
                    if (eigene.contains(k))
                        anhaengen(k);
        for (const qint64 w : it.value())
            anhaengen(w);
        for (const qsizetype j : schalterDesFelds.value(it.key()))
            if (const qsizetype i = folge.value(schalter[j].widget, -1); i >= 0 && i < optionen.size())
                schalter[j].export_ = optionen[i];
    }
    for (const Schalter& s : std::as_const(schalter))
        exporte[s.feld].insert(s.export_);
    QHash<qint64, bool> optionsfeld;  // read once per field, not per widget
    for (const auto& [widgetText, widget, terminal, an, wert, export_] : std::as_const(schalter)) {
        auto radio = optionsfeld.constFind(terminal);
        if (radio == optionsfeld.cend())
            radio = optionsfeld.insert(
                terminal, feldFlags(aenderungen.dict(terminal).value_or(QByteArray("<< >>"))) & 32768);
        const bool gewaehlt = *radio ? wert == export_
                                    : !wert.isEmpty() && wert != formular::aus &&
                                          (wert == export_ || !exporte.value(terminal).contains(wert));
        aenderungen.setzen(widget, pdf_nachtrag::_nameSetzen(widgetText, "/AS", gewaehlt ? an : "/Off"));
        if (!geaendert.contains(terminal)) {
            geaendert.insert(terminal);
            felder.append(terminal);
        }
        if (gewaehlt)
            neueWerte.insert(terminal, an);
        else if (!neueWerte.contains(terminal))
            neueWerte.insert(terminal, "/Off");
    }
    for (const qint64 feld : felder) {
        const QByteArray text = aenderungen.dict(feld).value_or(QByteArray("<< >>"));
        aenderungen.setzen(feld, pdf_nachtrag::_nameSetzen(text, "/V", neueWerte.value(feld)));
    }
}

// The entries of /Fields, none of them below another: a node that /Fields
// names and that a field reached from it lists as its kid would be read
// twice, which makes readers take its widgets for two fields (and the open
// keep such a form from the engine). Also gives which field lists each
// node. A tree too large to walk keeps its entries.
QList<qint64> nurWurzeln(const PdfAenderungen& aenderungen, const QList<qint64>& felder, Aufgelistet& aufgelistet) {
    QHash<qint64, qint64> gefundenVon;  // node → the entry whose walk first met it as a kid
    QSet<qint64> besucht;
    qint64 knoten = 0;
    for (const qint64 start : felder) {
        if (besucht.contains(start))
            continue;
        besucht.insert(start);
        QList<qint64> stapel{start};
        while (!stapel.isEmpty()) {
            const qint64 n = stapel.takeLast();
            if (++knoten > pdf_aufbau::maxFeldKnoten)
                return felder;
            if (n < aenderungen.roh().groesse() && pdf_nachtrag::istStrom(aenderungen.roh(), n))
                continue;
            // An annotation with /Kids lists no fields: only a form that is
            // unsound anyway has one, and its kids stay as the file has them.
            const std::optional<QByteArray> text = aenderungen.dict(n);
            const std::optional<QByteArray> kids = text && !pdf_nachtrag::eintragWert(*text, "/Subtype")
                                                       ? pdf_nachtrag::eintragWert(*text, "/Kids")
                                                       : std::nullopt;
            if (!kids)
                continue;
            for (const qint64 k : _verweisListe(aenderungen.roh(), *kids)) {
                if (!gefundenVon.contains(k)) {
                    gefundenVon.insert(k, start);
                    aufgelistet.insert(k, n);
                }
                if (!besucht.contains(k)) {
                    besucht.insert(k);
                    stapel.append(k);
                }
            }
        }
    }
    QList<qint64> wurzeln;
    for (const qint64 n : felder)
        if (const auto von = gefundenVon.constFind(n); von == gefundenVon.cend() || *von == n)
            wurzeln.append(n);
    return wurzeln;
}

// Which node lists each kid of the form's tree, walked from `felder`
// through the /Kids of every node (one the file also marks as an
// annotation too): the first lister for a node listed twice. A tree too
// large to walk gives what was found so far.
Aufgelistet gelistet(const PdfRoh& roh, const QList<qint64>& felder) {
    Aufgelistet aufgelistet;
    QList<qint64> stapel(felder.crbegin(), felder.crend());
    QSet<qint64> besucht(felder.cbegin(), felder.cend());
    for (qint64 knoten = 0; !stapel.isEmpty() && ++knoten <= pdf_aufbau::maxFeldKnoten;) {
        const qint64 n = stapel.takeLast();
        if (pdf_nachtrag::istStrom(roh, n))
            continue;
        const std::optional<QByteArray> text = roh.dict(n);
        const std::optional<QByteArray> kids = text ? pdf_nachtrag::eintragWert(*text, "/Kids") : std::nullopt;
        if (!kids)
            continue;
        for (const qint64 k : _verweisListe(roh, *kids)) {
            if (!aufgelistet.contains(k) && k != n)
                aufgelistet.insert(k, n);
            if (!besucht.contains(k)) {
                besucht.insert(k);
                stapel.append(k);
            }
        }
    }
    return aufgelistet;
}

// The four numbers of a placeholder's /Rect: its text between the brackets
// and the numbers. A FormatFehler when there are not four numbers.
std::pair<QByteArray, QList<double>> platzhalterRechteck(const QByteArray& dict) {
    const std::optional<QList<QByteArray>> woerter = pdf_nachtrag::klammerWoerter(dict, "/Rect");
    QList<double> zahlen;
    for (const QByteArray& wort : woerter.value_or(QList<QByteArray>())) {
        bool ok = false;
        zahlen.append(wort.toDouble(&ok));
        if (!ok || !std::isfinite(zahlen.last()))
            throw FormatFehler(QStringLiteral("Ungültige Zahl im /Rect eines Formularfelds"));
    }
    if (zahlen.size() < 4)
        throw FormatFehler(QStringLiteral("Formularfeld ohne /Rect"));
    const qsizetype auf = dict.indexOf('[', dict.indexOf("/Rect"));
    return {dict.sliced(auf + 1, dict.indexOf(']', auf) - auf - 1), zahlen};
}

// Quarter turns (0 to 3) of an entry holding degrees, or quarter turns
// written as a string by the placeholder: 0 without one, for a value that
// is no number or not a multiple of 90 degrees.
int viertelDrehung(QByteArrayView dict, QByteArrayView schluessel) {
    if (dict.isEmpty())
        return 0;
    const std::optional<QByteArray> wert = pdf_nachtrag::eintragWert(dict, schluessel);
    if (!wert)
        return 0;
    bool ok = false;
    if (wert->startsWith('(') || (wert->startsWith('<') && !wert->startsWith("<<"))) {
        const int viertel = pdf_nachtrag::textNach(dict, schluessel).value_or(QString()).toInt(&ok);
        return ok && viertel >= 0 && viertel < 4 ? viertel : 0;
    }
    const double grad = wert->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(grad) || std::fmod(grad, 90) != 0)
        return 0;
    return int(std::fmod(std::fmod(grad, 360) + 360, 360) / 90);
}

// The quarter turns (0 to 3) of a page's /Rotate, its own or the nearest
// ancestor's; 0 when it is no multiple of 90.
int seitenDrehung(const PdfRoh& roh, qint64 seite) {
    QSet<qint64> gesehen;
    std::optional<qint64> knoten = seite;
    // A tree deeper than this is broken; its pages count as upright.
    for (int tiefe = 0; knoten && tiefe < 64 && !gesehen.contains(*knoten); ++tiefe) {
        gesehen.insert(*knoten);
        const std::optional<QByteArray> dict = roh.dict(*knoten);
        if (!dict)
            return 0;
        if (pdf_nachtrag::eintragWert(*dict, "/Rotate"))
            return viertelDrehung(*dict, "/Rotate");
        knoten = PdfRoh::verweis(*dict, "/Parent");
    }
    return 0;
}

// The action of a push button, with a trailing space; empty for none.
QByteArray aktionText(const QString& aktion) {
    if (aktion == QLatin1String("zuruecksetzen"))
        return "/A << /S /ResetForm >> ";
    if (aktion == QLatin1String("drucken"))
        return "/A << /S /Named /N /Print >> ";
    if (aktion.startsWith(QLatin1String("url:")))
        return "/A << /S /URI /URI " + pdf_nachtrag::pdfText(aktion.mid(4)) + " >> ";
    return {};
}

// The keys of a new field after its widget head, with their appearances
// made; radio buttons join their group.
QByteArray feldSchluessel(const FormFeld& feld, qint64 nummer, double breite, double hoehe, int drehung,
                          FeldAussehen& aussehen, PdfAenderungen& aenderungen, QMap<QString, OptionsGruppe>& gruppen,
                          QList<QString>& gruppenFolge) {
    // On a page shown turned the field is drawn upright as the user sees
    // it: its appearances are laid out in the turned box and turned back
    // into the page, and /R tells readers that build their own.
    if (drehung % 2)
        std::swap(breite, hoehe);
    const QByteArray rahmen =
        "/BC [0.45 0.45 0.45]" + (drehung ? " /R " + QByteArray::number(drehung * 90) : QByteArray());
    const QByteArray name = pdf_nachtrag::pdfText(feld.name);
    const QByteArray groesse = feld.schriftgroesse > 0 ? _z(feld.schriftgroesse) : QByteArray("0");
    const auto flags = [](qint64 ff) { return ff ? " /Ff " + QByteArray::number(ff) : QByteArray(); };
    const auto eineAp = [](qint64 n) { return " /AP << /N " + verweisText(n) + " >>"; };
    const auto zweiAp = [](const QByteArray& anName, qint64 an, qint64 aus) {
        return " /AP << /N << " + anName + ' ' + verweisText(an) + " /Off " + verweisText(aus) + " >> >>";
    };
    switch (feld.typ) {
    case FeldTyp::kontrollkaestchen: {
        const QByteArray anName = pdf_nachtrag::pdfName(feld.exportwert);
        const QByteArray zustand = feld.wert == feld.exportwert ? anName : QByteArray("/Off");
        const qint64 an = aussehen.ap(breite, hoehe, FeldAussehen::haekchen(breite, hoehe, true), drehung);
        const qint64 aus = aussehen.ap(breite, hoehe, FeldAussehen::haekchen(breite, hoehe, false), drehung);
        return " /FT /Btn" + flags(feld.pflicht ? 2 : 0) + " /T " + name + " /V " + zustand + " /AS " + zustand +
               " /DA (/ZaDb 0 Tf 0 g) /MK << " + rahmen + " /BG [1 1 1] /CA (4) >>" + zweiAp(anName, an, aus);
    }
    case FeldTyp::optionsfeld: {
        const QByteArray anName = pdf_nachtrag::pdfName(feld.exportwert);
        const bool gewaehlt = feld.wert == feld.exportwert;
        const qint64 an = aussehen.ap(breite, hoehe, FeldAussehen::optionsKreis(breite, hoehe, true), drehung);
        const qint64 aus = aussehen.ap(breite, hoehe, FeldAussehen::optionsKreis(breite, hoehe, false), drehung);
        if (!gruppen.contains(feld.name)) {
            // The group's field is filled in once all its kids are known.
            gruppen.insert(feld.name, {aenderungen.neu("<< >>"), {}, false, "/Off"});
            gruppenFolge.append(feld.name);
        }
        OptionsGruppe& gruppe = gruppen[feld.name];
        gruppe.kinder.append(nummer);
        gruppe.pflicht = gruppe.pflicht || feld.pflicht;
        if (gewaehlt)
            gruppe.gewaehlt = anName;
        return " /Parent " + verweisText(gruppe.eltern) + " /AS " + (gewaehlt ? anName : QByteArray("/Off")) +
               " /MK << " + rahmen + " /BG [1 1 1] /CA (l) >>" + zweiAp(anName, an, aus);
    }
    case FeldTyp::menue:
    case FeldTyp::liste: {
        QByteArrayList optionen;
        for (const QString& option : feld.optionen)
            optionen << pdf_nachtrag::pdfText(option);
        const qint64 n = aussehen.ap(breite, hoehe, FeldAussehen::weissesFeld(breite, hoehe), drehung);
        return " /FT /Ch" + flags((feld.typ == FeldTyp::menue ? 131072 : 0) + (feld.pflicht ? 2 : 0)) + " /T " +
               name + " /Opt [" + optionen.join(' ') + "] /V () /DA (/Helv " + groesse + " Tf 0 g) /MK << " +
               rahmen + " /BG [1 1 1] >>" + eineAp(n);
    }
    case FeldTyp::bild: {
        const qint64 n = aussehen.bildAussehen(breite, hoehe, feld.wert, drehung);
        return " /FT /Btn /Ff 65536 /T " + name + " /MK << " + rahmen + " >> /VelmorBildfeld (1)" + eineAp(n);
    }
    case FeldTyp::barcode: {
        const qint64 n = aussehen.bildAussehen(breite, hoehe, feld.wert, drehung);
        return " /FT /Btn /Ff 65537 /T " + name + " /VelmorBarcode " +
               pdf_nachtrag::pdfText(formular::barcodeMarke(feld)) +
               (drehung ? " /MK << /R " + QByteArray::number(drehung * 90) + " >>" : QByteArray()) + eineAp(n);
    }
    case FeldTyp::schaltflaeche: {
        const QString beschriftung = feld.beschriftung.isEmpty() ? QStringLiteral("OK") : feld.beschriftung;
        const double g = schaltflaechenGroesse(feld, hoehe);
        const qint64 n = aussehen.schaltflaeche(breite, hoehe, beschriftung, g, drehung);
        return " /FT /Btn /Ff 65536 /T " + name + " /DA (/Helv " + _z(g) + " Tf 0 g) /MK << " + rahmen +
               " /BG [0.85 0.85 0.85] /CA " + pdf_nachtrag::pdfText(beschriftung) + " >> " +
               aktionText(feld.aktion) + "/VelmorAktion " + pdf_nachtrag::pdfText(feld.aktion) +
               " /VelmorBeschriftung " + pdf_nachtrag::pdfText(beschriftung) + eineAp(n);
    }
    case FeldTyp::unterschrift: {
        const qint64 n = aussehen.ap(breite, hoehe, FeldAussehen::rand(breite, hoehe), drehung);
        return " /FT /Sig" + flags(feld.pflicht ? 2 : 0) + " /T " + name + " /MK << " + rahmen + " >>" + eineAp(n);
    }
    case FeldTyp::text:
    case FeldTyp::datum:
    case FeldTyp::unbekannt:
        break;
    }
    const qint64 n = aussehen.ap(breite, hoehe, FeldAussehen::weissesFeld(breite, hoehe), drehung);
    QByteArray schluessel = " /FT /Tx /T " + name + " /V ()" + flags((feld.mehrzeilig ? 4096 : 0) + (feld.pflicht ? 2 : 0));
    if (feld.typ == FeldTyp::datum)
        schluessel += " /VelmorTyp (Datum)";
    if (feld.berechnung) {
        schluessel += " /AA << /C << /S /JavaScript /JS " +
                      pdf_nachtrag::pdfText(formular_rechnen::berechnungJs(*feld.berechnung)) + " >> >>";
    }
    return schluessel + " /DA (/Helv " + groesse + " Tf 0 g) /MK << " + rahmen + " /BG [1 1 1] >>" + eineAp(n);
}

// The catalog's new /AcroForm. Of the old form, its default resources,
// default appearance, quadding, calculation order, signature flags and
// /NeedAppearances stay where they still apply: existing fields name fonts
// of the old resources in their appearance strings, signatures need their
// flags, and a file that asks to be saved by appending only (its usage
// rights are signed outside the fields) asks it still.
QByteArray neuesFormular(const PdfRoh& roh, const std::optional<QByteArray>& alt, const QList<qint64>& felder,
                         qint64 helv, qint64 zadb, bool alteFelder) {
    const QByteArray eigeneSchriften = "/Helv " + verweisText(helv) + " /ZaDb " + verweisText(zadb);
    const std::optional<QByteArray> altDr = alsDict(roh, alt ? pdf_nachtrag::eintragWert(*alt, "/DR") : std::nullopt);
    QByteArray dr = "<< /Font << " + eigeneSchriften + " >> >>";
    if (altDr && alteFelder) {
        QByteArray schriften = alsDict(roh, pdf_nachtrag::eintragWert(*altDr, "/Font")).value_or("<< >>");
        // An old font of the same name stays: existing fields were drawn
        // with it.
        const auto eintraege = pdf_nachtrag::dictEintraege(schriften);
        QSet<QByteArray> namen;
        for (const pdf_nachtrag::DictEintrag& e : eintraege.value_or(QList<pdf_nachtrag::DictEintrag>()))
            namen.insert(e.schluessel);
        QByteArrayList fehlend;
        if (!namen.contains("/Helv"))
            fehlend << "/Helv " + verweisText(helv);
        if (!namen.contains("/ZaDb"))
            fehlend << "/ZaDb " + verweisText(zadb);
        if (!eintraege)
            schriften = "<< " + eigeneSchriften + " >>";
        else if (!fehlend.isEmpty())
            schriften = pdf_nachtrag::mitEintraegen(schriften, fehlend.join(' '));
        if (const std::optional<QByteArray> ohneSchriften = pdf_nachtrag::ohneEintrag(*altDr, "/Font"))
            dr = pdf_nachtrag::mitEintraegen(*ohneSchriften, "/Font " + schriften);
    }
    QByteArray da = "(/Helv 0 Tf 0 g)";
    QByteArray zusatz;
    if (alt && alteFelder) {
        if (const auto altDa = pdf_nachtrag::eintragWert(*alt, "/DA"); altDa && altDa->startsWith('('))
            da = *altDa;
        // Whether readers draw the fields anew, the default quadding and the
        // calculation order (whose fields are the file's own) stay.
        for (const char* schluessel : {"/NeedAppearances", "/Q", "/CO"})
            if (const auto wert = pdf_nachtrag::eintragWert(*alt, schluessel))
                zusatz += QByteArray(" ") + schluessel + ' ' + *wert;
        if (const auto sigFlags = pdf_nachtrag::eintragWert(*alt, "/SigFlags"))
            zusatz += " /SigFlags " + *sigFlags;
    }
    return "<< /Fields [" + verweisListe(felder) + "] /DA " + da + " /DR " + dr + zusatz + " >>";
}

// A field or widget that becomes a root drops a /Parent naming an object
// that is no field (a stream, a page, a widget, nothing): the number is a
// leftover of a page copy, and any reader that followed it would name the
// field after that object. A field that merely does not list it stays, as
// the file has it: readers name the kid after it all the same.
void ohneFremdeEltern(PdfAenderungen& aenderungen, qint64 nummer, const QByteArray& text, KinderListen& kinder) {
    if (!PdfRoh::verweis(text, "/Parent") || pdf_nachtrag::istStrom(aenderungen.roh(), nummer) ||
        _feldDarueber(aenderungen.roh(), nummer, text, kinder))
        return;
    const QByteArray aktuell = aenderungen.dict(nummer).value_or(text);
    if (const std::optional<QByteArray> ohne = pdf_nachtrag::ohneEintrag(aktuell, "/Parent"))
        aenderungen.setzen(nummer, *ohne);
}

}  // namespace

namespace {

// What the form-field pass works on: the widgets the pages list (objects of
// their own, and pages that hold some inline in /Annots), then the
// placeholders of new fields. The widgets are found where a reader finds
// them, so that nothing of ours needs to be written into them.
QList<qint64> kandidatenAufSeiten(const PdfRoh& roh) {
    QList<qint64> kandidaten;
    QSet<qint64> gesehen;
    const auto hinzu = [&](qint64 n) {
        if (!gesehen.contains(n)) {
            gesehen.insert(n);
            kandidaten.append(n);
        }
    };
    for (const qint64 seite : pdf_nachtrag::seitenObjekte(roh)) {
        const std::optional<QByteArray> dict = roh.dict(seite);
        if (!dict)
            continue;
        const std::optional<QByteArray> annots = pdf_nachtrag::eintragWert(*dict, "/Annots");
        if (annots && annots->contains("<<") && annots->contains("/Widget"))
            hinzu(seite);
        for (const qint64 a : annotationenDerSeite(roh, seite)) {
            if (gesehen.contains(a) || pdf_nachtrag::istStrom(roh, a))
                continue;
            const std::optional<QByteArray> annot = roh.dict(a);
            const std::optional<QByteArray> art = annot ? pdf_nachtrag::eintragWert(*annot, "/Subtype") : std::nullopt;
            if (art && art->trimmed() == "/Widget")
                hinzu(a);
        }
    }
    for (const qint64 n : roh.mitSchluessel("/VelmorFeld"))
        hinzu(n);
    return kandidaten;
}

}  // namespace

std::optional<QByteArray> _anZustand(const PdfAenderungen& aenderungen, QByteArrayView dict) {
    // The dictionary a value stands for, itself or through a reference; a
    // stream is no appearance dictionary (an /N that is one drawing has no
    // states to choose from).
    const auto dictVon = [&](const PdfWert* wert) -> std::shared_ptr<const PdfDict> {
        if (!wert)
            return nullptr;
        if (std::shared_ptr<const PdfDict> d = wert->dict())
            return d;
        const std::optional<PdfVerweis> v = wert->verweis();
        if (!v || (v->nummer < aenderungen.roh().groesse() && pdf_nachtrag::istStrom(aenderungen.roh(), v->nummer)))
            return nullptr;
        const std::optional<QByteArray> text = aenderungen.dict(v->nummer);
        if (!text)
            return nullptr;
        try {
            return PdfParser(*text).wert().dict();
        } catch (const FormatFehler&) {
            return nullptr;
        }
    };
    std::shared_ptr<const PdfDict> widget;
    try {
        widget = PdfParser(dict.toByteArray()).wert().dict();
    } catch (const FormatFehler&) {
        return std::nullopt;
    }
    const std::shared_ptr<const PdfDict> ap = widget ? dictVon(widget->wert("/AP")) : nullptr;
    const std::shared_ptr<const PdfDict> normal = ap ? dictVon(ap->wert("/N")) : nullptr;
    if (!normal)
        return std::nullopt;
    for (const auto& [name, wert] : *normal)
        if (name != "/Off" && wert.verweis())
            return pdf_objekte::pdfWertText(PdfWert(PdfNameWert{name}));
    return std::nullopt;
}

PdfNachtrag acroFormSchreiben(const QByteArray& pdf, const QMap<QString, FormFeldZeiger>& neueFelder,
                              const QMap<QString, QString>& barcodeMarken, const QMap<QString, QString>& bildWerte,
                              const QMap<QString, QString>& schalterWerte, const QSet<QString>& gesetzt,
                              const QMap<QString, QString>& textWerte, bool anhaengen) {
    const PdfRoh roh(pdf);
    const QList<qint64> kandidaten = kandidatenAufSeiten(roh);
    if (kandidaten.isEmpty())
        return {};

    // Widgets and placeholders written inline (in a page's /Annots) move
    // into objects of their own, so that every field can be named by number.
    static const QRegularExpression marke(QStringLiteral("/Subtype\\s*/Widget(?![^\\s/<>\\[\\]()])|/VelmorFeld\\b"));
    PdfAenderungen aenderungen(roh);
    QList<MarkiertesWidget> widgets;
    QList<Platzhalter> platzhalter;
    pdf_nachtrag::markierteDicts(aenderungen, kandidaten, marke, [&](const MarkiertesDict& d) {
        bool widget = false;
        std::optional<QString> id;
        bool feld = false;
        for (const qsizetype position : d.marken) {
            if (QByteArrayView(d.text).sliced(position).startsWith("/Subtype")) {
                widget = true;
            } else if (!feld) {
                feld = true;
                if (const auto t = pdf_nachtrag::textAb(d.text, position + 11))
                    id = t->first;
            }
        }
        if (widget)
            widgets.append({d.text, d.nummer});
        if (feld) {
            const std::optional<qint64> seite = d.eigenes() ? PdfRoh::verweis(d.text, "/P") : d.behaelter;
            platzhalter.append({d.text, d.nummer, seite, id});
        }
    });
    // Widgets and placeholders named only inside strings: no form to write.
    if (widgets.isEmpty() && platzhalter.isEmpty())
        return {};
    const qint64 helv =
        aenderungen.neu("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const qint64 zadb = aenderungen.neu("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    FeldAussehen aussehen(aenderungen, "<< /Font << /Helv " + verweisText(helv) + " /ZaDb " + verweisText(zadb) +
                                           " >> >>");

    // The old form, and which node of its tree lists each kid.
    const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
    const std::optional<QByteArray> katalog = wurzel ? roh.dict(*wurzel) : std::nullopt;
    if (!katalog)
        throw FormatFehler(QStringLiteral("Kein Katalog für das Formular"));
    const std::optional<QByteArray> altesFormular = alsDict(roh, pdf_nachtrag::eintragWert(*katalog, "/AcroForm"));
    const std::optional<QByteArray> alteFelder =
        altesFormular ? pdf_nachtrag::eintragWert(*altesFormular, "/Fields") : std::nullopt;
    const Aufgelistet imFormular = alteFelder ? gelistet(roh, _verweisListe(roh, *alteFelder)) : Aufgelistet();

    // The root field of every widget of the pages, once each.
    KinderListen kinder;
    QList<qint64> felder;
    QSet<qint64> wurzeln;
    // The parent of each node, found once: the many kids of one field climb
    // through the same parent, whose dictionary grows with its /Kids. None
    // for a root, and for a node whose parent has no dictionary.
    QHash<qint64, std::optional<qint64>> elternVon;
    QHash<qint64, bool> lesbar;
    const auto hatDict = [&](qint64 n) {
        if (const auto it = lesbar.constFind(n); it != lesbar.cend())
            return *it;
        return *lesbar.insert(n, roh.dict(n).has_value());
    };
    // `text`: the node's dictionary when the caller holds it.
    const auto elternLesen = [&](qint64 n, const QByteArray* text) {
        if (const auto it = elternVon.constFind(n); it != elternVon.cend())
            return *it;
        const QByteArray dict = text ? *text : roh.dict(n).value_or(QByteArray());
        // Only a field that lists it is a parent: a stale number may
        // name any object, a stream or a widget of another field too.
        std::optional<qint64> eltern = _elternFeld(roh, n, dict, kinder);
        // A kid the form lists belongs below the node that lists it,
        // whatever its /Parent names: it stays a kid, as the file has
        // it, and is no field of its own.
        if (!eltern)
            if (const auto liste = imFormular.constFind(n); liste != imFormular.cend())
                eltern = *liste;
        if (!eltern)
            ohneFremdeEltern(aenderungen, n, dict, kinder);
        else if (!hatDict(*eltern))
            eltern.reset();
        elternVon.insert(n, eltern);
        return eltern;
    };
    for (const MarkiertesWidget& w : widgets) {
        qint64 wurzel = w.nummer;
        QSet<qint64> besucht{w.nummer};
        for (;;) {
            const std::optional<qint64> eltern = elternLesen(wurzel, wurzel == w.nummer ? &w.text : nullptr);
            if (!eltern || besucht.contains(*eltern))
                break;
            besucht.insert(*eltern);
            wurzel = *eltern;
        }
        if (!wurzeln.contains(wurzel)) {
            wurzeln.insert(wurzel);
            felder.append(wurzel);
        }
    }

    // The old form's root fields stay listed, in their order and ahead of the
    // others: a field none of whose widgets stands on a page is still part
    // of the form of this file.
    std::optional<QList<qint64>> alteListe;
    if (alteFelder) {
        QList<qint64> alle;
        QSet<qint64> gelistet;
        for (const qint64 n : _verweisListe(roh, *alteFelder)) {
            const std::optional<QByteArray> d = pdf_nachtrag::istStrom(roh, n) ? std::nullopt : roh.dict(n);
            if (d && !gelistet.contains(n) && (d->contains("/T") || d->contains("/Kids") || d->contains("/FT"))) {
                gelistet.insert(n);
                alle.append(n);
            }
        }
        alteListe = alle;
        for (const qint64 n : std::as_const(felder))
            if (!gelistet.contains(n))
                alle.append(n);
        felder = alle;
    }
    Aufgelistet aufgelistet;
    felder = nurWurzeln(aenderungen, felder, aufgelistet);

    const QList<WidgetFeld> felderDerWidgets = schalterWerte.isEmpty() && gesetzt.isEmpty() && textWerte.isEmpty()
                                                   ? QList<WidgetFeld>()
                                                   : widgetFelder(aenderungen, widgets, aufgelistet);
    widgetWerteEntfernen(aenderungen, felderDerWidgets, gesetzt);
    gleichnamigeSetzen(aenderungen, felderDerWidgets, textWerte);
    schalterSetzen(aenderungen, felderDerWidgets, schalterWerte);

    // Existing image and barcode fields show their current image.
    static const QRegularExpression nurNormal(QStringLiteral("/AP\\s*<<\\s*/N\\s+\\d+\\s+\\d+\\s+R\\s*>>"));
    static const QRegularExpression barcodeWert(QStringLiteral("/VelmorBarcode\\s*(\\((?:[^\\\\)]|\\\\.)*\\)|<[^<>]*>)"));
    for (const MarkiertesWidget& w : widgets) {
        const bool barcode = w.text.contains("/VelmorBarcode");
        if (!barcode && !w.text.contains("/VelmorBildfeld"))
            continue;
        const std::optional<QString> name = pdf_nachtrag::_tLesen(w.text);
        if (!name || !bildWerte.contains(*name))
            continue;
        const QList<QByteArray> woerter = pdf_nachtrag::klammerWoerter(w.text, "/Rect").value_or(QList<QByteArray>());
        if (woerter.size() < 4)
            continue;
        const auto zahl = [&](int i) { return woerter[i].toDouble(); };
        const double breite = std::abs(zahl(2) - zahl(0));
        const double hoehe = std::abs(zahl(3) - zahl(1));
        // A widget turned by /MK /R shows its image upright in its turned box.
        const int drehung = viertelDrehung(pdf_nachtrag::eintragWert(w.text, "/MK").value_or(QByteArray()), "/R");
        const qint64 bild = drehung % 2 ? aussehen.bildAussehen(hoehe, breite, bildWerte.value(*name), drehung)
                                        : aussehen.bildAussehen(breite, hoehe, bildWerte.value(*name), drehung);
        QByteArray text = aenderungen.dict(w.nummer).value_or(w.text);
        // The old appearance goes whatever its form: the field shows one image.
        text = pdf_nachtrag::ohneEintrag(text, "/AP").value_or(QString::fromLatin1(text).remove(nurNormal).toLatin1());
        if (barcode && barcodeMarken.contains(*name)) {
            const QByteArray neueMarke = "/VelmorBarcode " + pdf_nachtrag::pdfText(barcodeMarken.value(*name));
            QString alsText = QString::fromLatin1(text);
            alsText.replace(barcodeWert, QString::fromLatin1(neueMarke).replace(QLatin1Char('\\'), "\\\\"));
            text = alsText.toLatin1();
        }
        aenderungen.setzen(w.nummer, pdf_nachtrag::mitEintraegen(text, "/AP << /N " + verweisText(bild) + " >>"));
    }

    // New fields in place of their placeholders.
    QMap<QString, OptionsGruppe> gruppen;
    QList<QString> gruppenFolge;
    for (const Platzhalter& p : platzhalter) {
        const auto feld = p.id ? neueFelder.constFind(*p.id) : neueFelder.constEnd();
        if (feld == neueFelder.constEnd() || !*feld)
            continue;
        const auto [rechteck, zahlen] = platzhalterRechteck(p.text);
        const double breite = std::abs(zahlen[2] - zahlen[0]);
        const double hoehe = std::abs(zahlen[3] - zahlen[1]);
        QByteArray kopf = "/Type /Annot /Subtype /Widget /F 4 /Rect [" + rechteck + "]";
        if (p.seite)
            kopf += " /P " + verweisText(*p.seite);
        // The turn the editor noted on the placeholder, else the page's own
        // (inherited) /Rotate: a field on a turned page is drawn upright.
        int drehung = viertelDrehung(p.text, "/VelmorDrehung");
        if (!drehung && p.seite)
            drehung = seitenDrehung(roh, *p.seite);
        const QByteArray schluessel = feldSchluessel(**feld, p.nummer, breite, hoehe, drehung,
                                                     aussehen, aenderungen, gruppen, gruppenFolge);
        // A radio button is listed through its group.
        if ((*feld)->typ != FeldTyp::optionsfeld)
            felder.append(p.nummer);
        aenderungen.setzen(p.nummer, "<< " + kopf + schluessel + " >>");
    }
    for (const QString& name : gruppenFolge) {
        const OptionsGruppe& g = gruppen.value(name);
        aenderungen.setzen(g.eltern, "<< /FT /Btn /Ff " + QByteArray::number(g.pflicht ? 49154 : 49152) + " /T " +
                                         pdf_nachtrag::pdfText(name) + " /V " + g.gewaehlt +
                                         " /DA (/ZaDb 0 Tf 0 g) /Kids [" + verweisListe(g.kinder) + "] >>");
        felder.append(g.eltern);
    }

    // An update of a file kept as it is leaves its form alone while the form
    // lists every field already: catalog and form may be covered by a
    // signature, and rewriting them would change what it signed. The fonts
    // made for the pass go again unless an appearance uses them.
    if (anhaengen && alteListe && felder == *alteListe) {
        const QByteArray helvText = verweisText(helv), zadbText = verweisText(zadb);
        const auto benutzt = [&](const QByteArray& verweis) {
            for (auto it = aenderungen.objekte().cbegin(); it != aenderungen.objekte().cend(); ++it)
                if (it.key() != helv && it.key() != zadb && it.value().contains(verweis))
                    return true;
            return false;
        };
        if (!benutzt(helvText) && !benutzt(zadbText)) {
            aenderungen.entfernen(helv);
            aenderungen.entfernen(zadb);
        }
        return aenderungen.nachtrag();
    }

    // The catalog names the new form; the old one is no longer referenced.
    std::optional<QByteArray> ohneFormular = pdf_nachtrag::ohneEintrag(*katalog, "/AcroForm");
    if (!ohneFormular) {
        static const QRegularExpression verweis(QStringLiteral("/AcroForm\\s+\\d+\\s+\\d+\\s+R"));
        QString text = QString::fromLatin1(*katalog);
        if (text.contains(verweis)) {
            text.remove(verweis);
        } else if (const qsizetype k = text.indexOf(QLatin1String("/AcroForm")); k >= 0) {
            const qsizetype auf = katalog->indexOf("<<", k);
            if (auf >= 0)
                text.remove(k, pdf_nachtrag::dictEnde(*katalog, auf) - k);
        }
        ohneFormular = text.toLatin1();
    }
    aenderungen.setzen(*wurzel, pdf_nachtrag::mitEintraegen(
                                    *ohneFormular, "/AcroForm " + neuesFormular(roh, altesFormular, felder, helv, zadb,
                                                                                !widgets.isEmpty())));
    return aenderungen.nachtrag();
}

PdfNachtrag tabReihenfolgeSchreiben(const QByteArray& pdf, const QString& name, std::optional<qsizetype> seitenzahl) {
    static const QRegularExpression altEintrag(QStringLiteral("/Tabs\\s*/[A-Za-z0-9_]+"));
    const PdfRoh roh(pdf);
    PdfAenderungen aenderungen(roh);
    // The order as a name token: no text can break out of the page.
    const QByteArray reihenfolge = pdf_nachtrag::pdfName(name);
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    // A tree this reader follows otherwise than the engine: the pages
    // cannot be told apart by their position.
    if (seitenzahl && seiten.size() != *seitenzahl)
        throw FormatFehler(QStringLiteral("Seitenbaum nicht lesbar"));
    for (const qint64 seite : seiten) {
        const std::optional<QByteArray> dict = roh.dict(seite);
        if (!dict)
            continue;
        // Every /Tabs goes, whatever its value: one left beside the new one
        // would be a second key of the same name.
        const QByteArray ohne =
            pdf_nachtrag::ohneEintrag(*dict, "/Tabs").value_or(QString::fromLatin1(*dict).remove(altEintrag).toLatin1());
        if (name.isEmpty()) {
            // No order: only the pages that held one change.
            if (ohne != *dict)
                aenderungen.setzen(seite, ohne);
            continue;
        }
        aenderungen.setzen(seite, pdf_nachtrag::mitEintraegen(ohne, "/Tabs " + reihenfolge));
    }
    return aenderungen.nachtrag();
}

}  // namespace velmor::formular_nachtrag
