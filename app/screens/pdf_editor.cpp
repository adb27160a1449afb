#include "screens/pdf_editor.h"
#include "screens/pdf_editor_familien.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "kern/einstellungen.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/zukunft.h"
#include "screens/arbeitsbereich.h"
#include "screens/editor/dienste.h"
#include "theme.h"
#include "widgets/anmerkungs_ebene.h"
#include "widgets/eingabe_dialoge.h"
#include "widgets/meldungsleiste.h"
#include "widgets/zwei_finger_zoom.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPromise>
#include <QTimer>
#include <algorithm>

namespace velmor {

namespace {

// How long the view rests on a page before the editor follows it in full.
constexpr int seitenRuheMs = 120;

// Rounds of renewing the rendering before a command gives up waiting.
constexpr int k_renderRunden = 4;

// Lists are replaced, never changed in place, so a list that still shares
// its data with the one captured is the same list.
template <typename T>
bool gleicheListe(const QList<T>& a, const QList<T>& b) {
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

// A change that took selected annotations away (undo, redo, a removal)
// leaves the selection with what is still on its page; otherwise the view
// would frame annotations that no longer exist and delete or restyle
// nothing.
void auswahlAufVorhandene(AnmerkungsSteuerung& s, const PdfBearbeitung& b) {
    if (!s.auswahl)
        return;
    const int seite = s.auswahl->seite;
    const bool seiteDa = seite >= 0 && seite < b.seitenzahl();
    auto da = [&](const AnmerkungPtr& a) { return seiteDa && b.eintraege()[seite]->anmerkungen.contains(a); };
    s.weitere.removeIf([&](const AnmerkungPtr& a) { return !da(a); });
    if (da(s.auswahl->anmerkung))
        return;
    if (s.weitere.isEmpty())
        s.auswahl.reset();
    else
        s.auswahl = Auswahl{s.weitere.takeFirst(), seite};
}

}  // namespace

// ---- constants -------------------------------------------------------------------


QString PdfEditor::basisName(const QString& name) {
    if (name.size() >= 4 && name.right(4).compare(QStringLiteral(".pdf"), Qt::CaseInsensitive) == 0)
        return name.left(name.size() - 4);
    return name;
}

EditorSuche& PdfEditor::suche() const { return _familien->suche; }
EditorKommentare& PdfEditor::kommentare() const { return _familien->kommentare; }
EditorFormular& PdfEditor::formular() const { return _familien->formular; }
EditorLesezeichen& PdfEditor::lesezeichen() const { return _familien->lesezeichen; }
EditorSchwaerzen& PdfEditor::schwaerzen() const { return _familien->schwaerzen; }
EditorObjekte& PdfEditor::objekte() const { return _familien->objekte; }
EditorStempel& PdfEditor::stempel() const { return _familien->stempel; }
EditorEinfuegen& PdfEditor::einfuegen() const { return _familien->einfuegen; }
EditorNavigation& PdfEditor::navigation() const { return _familien->navigation; }
EditorDarstellung& PdfEditor::darstellung() const { return _familien->darstellung; }
EditorSeiten& PdfEditor::seiten() const { return _familien->seiten; }
EditorSpeichern& PdfEditor::speichern() const { return _familien->speichern; }
EditorLeseansicht& PdfEditor::leseansicht() const { return _familien->leseansicht; }
EditorMenue& PdfEditor::menue() const { return _familien->menue; }
EditorWerkzeuge& PdfEditor::werkzeuge() const { return _familien->werkzeuge; }
EditorSeitenEbenen& PdfEditor::seitenEbenen() const { return _familien->seitenEbenen; }
EditorSeitentext& PdfEditor::seitentext() const { return _familien->seitentext; }
EditorSeitenleiste& PdfEditor::seitenleiste() const { return _familien->seitenleiste; }
EditorStruktur& PdfEditor::struktur() const { return _familien->struktur; }
EditorKommentarAustausch& PdfEditor::kommentarAustausch() const { return _familien->kommentarAustausch; }
EditorDruck& PdfEditor::druck() const { return _familien->druck; }
EditorVorlesen& PdfEditor::vorlesen() const { return _familien->vorlesen; }
EditorGestalten& PdfEditor::gestalten() const { return _familien->gestalten; }
EditorSchuetzen& PdfEditor::schuetzen() const { return _familien->schuetzen; }
EditorSeitenbefehle& PdfEditor::seitenbefehle() const { return _familien->seitenbefehle; }
EditorSignieren& PdfEditor::signieren() const { return _familien->signieren; }
EditorSignaturen& PdfEditor::signaturen() const { return _familien->signaturen; }
EditorSeitenwerkzeuge& PdfEditor::seitenwerkzeuge() const { return _familien->seitenwerkzeuge; }
EditorDateibefehle& PdfEditor::dateibefehle() const { return _familien->dateibefehle; }
EditorExportieren& PdfEditor::exportieren() const { return _familien->exportieren; }
EditorAnalyse& PdfEditor::analyse() const { return _familien->analyse; }
EditorNetzdruck& PdfEditor::netzdruck() const { return _familien->netzdruck; }
PdfAnsicht* PdfEditor::ansicht() const { return _familien->leseansicht.ansicht(); }

// ---- start and end ---------------------------------------------------------------

PdfEditor::PdfEditor(PdfEditorAnschluss anschluss, QWidget* parent)
    : QWidget(parent),
      _bearbeitung(std::move(anschluss.bearbeitung)),
      _geaendert(std::move(anschluss.geaendert)),
      _aktionenMelden(std::move(anschluss.aktionenMelden)),
      _startAnsicht(std::move(anschluss.ansicht)),
      _steuerung(std::make_unique<AnmerkungsSteuerung>()) {
    _kontext = _kontextBauen();
    _familien = std::make_unique<Familien>(*_kontext);
    Q_ASSERT(_bearbeitung);
    setObjectName(QStringLiteral("pdf_editor"));
    Einstellungen& e = Einstellungen::instanz();
    _steuerung->einstellungenUebernehmen(e);

    _gezeigt.ocrStand = _b().stand(AenderungsArt::ocr);
    _gezeigt.ebenenStand = _b().stand(AenderungsArt::ebenen);
    connect(&e, &Einstellungen::geaendert, this, &PdfEditor::_einstellungenGeaendert);
    _seitenRuhe.setSingleShot(true);
    _seitenRuhe.setInterval(seitenRuheMs);
    connect(&_seitenRuhe, &QTimer::timeout, this, [this] { _zustand(); });
    // The title's unsaved mark follows every change of the model.
    connect(_bearbeitung.get(), &PdfBearbeitung::geaendert, this, &PdfEditor::_aktualisierenSpaeter);
    // Stored text changes whose old text a write did not find are not in
    // what was written: the user must know.
    connect(_bearbeitung.get(), &PdfBearbeitung::textNichtGefunden, this,
            [this](const QList<int>& seiten) { _familien->seitentext._textNichtGefunden(seiten); });

    auto* viewerEigen = new PdfAnsichtSteuerung(this);
    _familien->leseansicht._steuerungenSetzen(viewerEigen, new PdfAnsichtSteuerung(this));
    _viewer = anschluss.steuerung ? anschluss.steuerung : viewerEigen;

    bool rendern = false;
    if (!_startAnsicht) {
        _modus = EditorModus::seiten;
    } else {
        bool eigene = false;
        for (const SeitenEintragPtr& s : _b().eintraege()) {
            if (!s->anmerkungen.isEmpty())
                eigene = true;
            for (const FremdeAnmerkungPtr& f : s->fremde)
                if (!f->eigeneAntworten.isEmpty())
                    eigene = true;
            if (eigene)
                break;
        }
        if (eigene) {
            // The file's own annotations must not show twice: the viewer
            // waits for a rendering without them.
            rendern = true;
        } else {
            _gezeigt.pdf = _startAnsicht;
            _schnappschussSetzen(_schnappschussNehmen());
        }
    }

    // The workspace knows the tab as it is now; telling it from inside its
    // own building of the editors would make it build them again.
    _gemeldet = _b().name() + QLatin1Char('\n') + _b().pfad().value_or(QString()) +
                (_b().ungespeichert() ? QStringLiteral("\n*") : QString());
    // The first page is rendered while the window is built around it.
    _familien->leseansicht._vorwegGroesseSetzen(anschluss.groesse);
    _rahmenBauen();
    // In the reading view the page is asked for before the frame around it
    // is brought up to date (title, buttons, menu state), so that the engine
    // draws meanwhile. The viewer's ready step, which the request sets off,
    // brings the whole editor up to date itself; otherwise it is done here.
    const quint64 vorher = _aktualisierungen;
    if (_modus == EditorModus::lesen)
        kontext()._leseansichtAktualisieren();
    if (_aktualisierungen == vorher)
        _aktualisieren();
    if (rendern) {
        QPointer<PdfEditor> selbst(this);
        QTimer::singleShot(0, this, [selbst] {
            if (selbst)
                selbst->_ansichtAktualisieren();
        });
    }
    if (_aktionenMelden)
        _aktionenMelden(_aktionen());
    if (_b().geoeffnet().formularGesperrt) {
        // Once per opened document, when the editor stands in its window.
        QTimer::singleShot(0, this, [this] {
            _meldung(sprache::tr("Das Formular dieses Dokuments ist fehlerhaft und kann nicht ausgefüllt werden."));
        });
    }
    // The engine cut a damaged content stream short: the page shows empty
    // or only in part, and a save writes it so; the user hears of it now.
    // It stays until closed: the page may be far from the first, and the
    // user must not miss why it shows less.
    const auto nummern = [](const QList<int>& seiten) {
        QStringList n;
        for (int i : seiten)
            n << QString::number(i + 1);
        return n.join(QStringLiteral(", "));
    };
    QStringList beschaedigte;
    if (const QList<int> leer = _b().geoeffnet().leereSeiten; !leer.isEmpty())
        beschaedigte << sprache::trn("Seite {0} ist beschädigt und wird leer gezeigt|Seiten {0} sind beschädigt und "
                                     "werden leer gezeigt",
                                     leer.size(), {nummern(leer)});
    if (const QList<int> teils = _b().geoeffnet().gekuerzteSeiten; !teils.isEmpty())
        beschaedigte << sprache::trn("Seite {0} ist beschädigt und wird unvollständig gezeigt|Seiten {0} sind "
                                     "beschädigt und werden unvollständig gezeigt",
                                     teils.size(), {nummern(teils)});
    if (!beschaedigte.isEmpty()) {
        const QString text = beschaedigte.join(QStringLiteral(". "));
        QTimer::singleShot(0, this, [this, text] {
            meldungsleiste::zeigen(this, text, {}, {}, meldungsleiste::anzeigeMs, true);
        });
    }
    if (const qsizetype ohne = _b().geoeffnet().toeneUeberBudget; ohne > 0) {
        QTimer::singleShot(0, this, [this, ohne] {
            _meldung(sprache::tr("{0} Ton-Kommentare dieser Datei sind zusammen zu groß und wurden ohne Aufnahme "
                                 "geladen.",
                                 {QString::number(ohne)}));
        });
    }
}

PdfEditor::~PdfEditor() {
    _endet = true;
    disconnect(&Einstellungen::instanz(), nullptr, this, nullptr);
    if (_aktionenMelden)
        _aktionenMelden(std::nullopt);
    _steuerung->dispose();
    disconnect(_bearbeitung.get(), nullptr, this, nullptr);
    // Closes every engine document of the tab; nobody waits for it.
    _bearbeitung->dispose();
    // The widgets go while the families their callbacks reach still stand:
    // the families are members and go before the editor's own children.
    for (QWidget* kind : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete kind;
}

bool PdfEditor::_verfuegbar(bool vorhanden, const QString& sonst) {
    if (!vorhanden)
        _meldung(sonst);
    return vorhanden;
}

bool PdfEditor::_angeboten(bool vorhanden, const QString& titel) {
    return _verfuegbar(vorhanden, sprache::tr("„{0}“ ist noch nicht verfügbar", {titel}));
}

EditorAktionen PdfEditor::_aktionen() {
    QPointer<PdfEditor> s(this);
    EditorAktionen a;
    a.zoomAuf = [s](const QString& art) {
        if (s)
            s->kontext()._zoomAuf(art);
    };
    a.verlaufGehen = [s](int richtung) {
        if (s)
            s->kontext()._ansichtVerlaufGehen(richtung);
    };
    // In the organiser the keys act on whole pages: the marked ones, and
    // pasting whatever pages the clipboard holds.
    const auto seitenKopieren = [s](bool ausschneiden) {
        if (!s || s->_modus != EditorModus::seiten || s->_seitenAuswahl.isEmpty() || s->beschaeftigt())
            return false;
        s->kontext()._seitenInAblage(ausschneiden);
        return true;
    };
    a.kopieren = [s, seitenKopieren] {
        if (seitenKopieren(false))
            return true;
        // Selected annotations first, else text selected in the reading view.
        return s && s->_modus == EditorModus::lesen && (s->kontext()._kopieren(false) || s->_viewer->kopieren());
    };
    a.ausschneiden = [s, seitenKopieren] {
        return seitenKopieren(true) || (s && s->_modus == EditorModus::lesen && s->kontext()._kopieren(true));
    };
    a.einfuegen = [s] {
        if (s && s->_modus == EditorModus::seiten && s->kontext().seitenAblageGefuellt() && !s->beschaeftigt()) {
            s->kontext()._seitenAusAblage();
            return true;
        }
        return s && s->_modus == EditorModus::lesen && s->kontext()._einfuegen();
    };
    a.speichern = [s] {
        if (s)
            s->kontext()._speichern();
    };
    a.speichernUnter = [s] {
        if (s)
            s->kontext()._speichernUnter();
    };
    a.befehlSuchen = [s] {
        if (s)
            s->kontext()._befehlSuchen();
    };
    a.drucken = [s] {
        if (s)
            s->kontext()._drucken();
    };
    a.rueckgaengig = [s] {
        if (s)
            s->_rueckgaengig();
    };
    a.wiederholen = [s] {
        if (s)
            s->_wiederholen();
    };
    a.zoom = [s](int schritt) {
        if (s)
            s->kontext()._zoom(schritt);
    };
    a.loeschen = [s] {
        // Marked pages in the organiser, the selected annotations in the
        // reading view.
        if (!s)
            return;
        if (s->_modus == EditorModus::seiten) {
            if (!s->_seitenAuswahl.isEmpty())
                s->kontext()._loeschen();
        } else {
            s->kontext()._auswahlLoeschen();
        }
    };
    a.suchen = [s] {
        if (s)
            s->kontext()._suchleisteOeffnen();
    };
    a.eingabenUebernehmen = [s] { return s ? s->_eingabenUebernehmen() : zukunft::fertig(); };
    a.abbrechen = [s] {
        if (!s)
            return;
        s->kontext()._suchleisteSchliessen();
        s->_viewer->auswahlAufheben();
        s->_steuerung->modusSetzen(Modus::hand);
    };
    return a;
}

// ---- the three rules ---------------------------------------------------------------

void PdfEditor::_zustand(const std::function<void()>& aenderung) {
    if (aenderung) {
        try {
            aenderung();
        } catch (const RechteFehler& f) {
            // Whatever way the change came (button, key, drag, menu,
            // dialog), the file's permissions refuse it here, and the user
            // is told why; the caller learns it from the error.
            _meldung(f.text());
            throw;
        }
    }
    _aktualisieren();
}

QFuture<void> PdfEditor::_aendern(const std::function<void()>& aenderung) {
    try {
        _zustand([&] {
            aenderung();
            const int anzahl = _b().seitenzahl();
            _seitenAuswahl.removeIf([anzahl](int i) { return i >= anzahl; });
            auswahlAufVorhandene(*_steuerung, _b());
        });
    } catch (const RechteFehler&) {
        // Told by _zustand.
        return QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    _steuerung->benachrichtigen();
    if (_modus == EditorModus::lesen)
        return _ansichtAktualisieren();
    return zukunft::fertig();
}

QFuture<bool> PdfEditor::_ausfuehren(std::function<QFuture<void>()> auftrag) {
    auto versprechen = std::make_shared<QPromise<bool>>();
    versprechen->start();
    _zustand([this] { ++_laufend; });
    QFuture<void> lauf;
    try {
        lauf = auftrag();
    } catch (...) {
        lauf = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    QPointer<PdfEditor> selbst(this);
    // Carried by the application, not by the editor: the caller learns the
    // end of the job also when the editor has gone meanwhile.
    zukunft::wennFertig(nullptr, lauf, [selbst, versprechen](QFuture<void> f) {
        bool erfolg = !f.isCanceled();
        QString fehler;
        try {
            f.waitForFinished();
        } catch (...) {
            erfolg = false;
            fehler = arbeitsbereich::fehlerText(std::current_exception());
        }
        if (selbst) {
            if (!fehler.isEmpty())
                selbst->_meldung(sprache::tr("Fehler: {0}", {fehler}));
            selbst->_zustand([&] { --selbst->_laufend; });
        }
        versprechen->addResult(erfolg);
        versprechen->finish();
    });
    return versprechen->future();
}

void PdfEditor::_meldung(const QString& text) { meldungsleiste::zeigen(this, text); }

// ---- input dialogs ---------------------------------------------------------------

QFuture<std::optional<double>> PdfEditor::_zahlErfragen(const QString& erklaerung, const QString& titel,
                                                        const QString& praefix, const QString& suffix,
                                                        const QString& vorgabe) {
    return eingabe_dialoge::zahlErfragen(
        this, {.titel = titel, .erklaerung = erklaerung, .praefix = praefix, .suffix = suffix, .vorgabe = vorgabe});
}

QFuture<std::optional<QString>> PdfEditor::_textErfragen(const QString& titel, const QString& vorgabe) {
    return eingabe_dialoge::textErfragen(this, titel, vorgabe);
}

// ---- the render snapshot -------------------------------------------------------------

namespace {

// How many annotations of other programs the page has removed: they are
// left out of the shown PDF.
int entfernte(const SeitenEintrag& s) {
    return int(std::count_if(s.fremde.cbegin(), s.fremde.cend(), [](const FremdeAnmerkungPtr& f) { return f->entfernt; }));
}

}  // namespace

QString PdfEditor::_entferntStand() const {
    QStringList teile;
    for (const SeitenEintragPtr& s : _b().eintraege())
        teile << QString::number(entfernte(*s));
    return teile.join(QLatin1Char(','));
}

bool PdfEditor::_ansichtAktuell() const {
    const QList<SeitenEintragPtr>& eintraege = _b().eintraege();
    if (!_gezeigt.seiten || _gezeigt.seiten->size() != eintraege.size())
        return false;
    if (_gezeigt.ocrStand != _b().stand(AenderungsArt::ocr) ||
        _gezeigt.ebenenStand != _b().stand(AenderungsArt::ebenen))
        return false;
    if (!_gezeigt.textAenderungen || !_gezeigt.seitenTexte || !_gezeigt.zusaetze)
        return false;
    for (qsizetype i = 0; i < eintraege.size(); ++i) {
        const SeitenEintrag& s = *eintraege[i];
        if (s.seite != (*_gezeigt.seiten)[i])
            return false;
        if (i >= _gezeigt.textAenderungen->size() || !gleicheListe(s.texte, (*_gezeigt.textAenderungen)[i]))
            return false;
        if (i >= _gezeigt.seitenTexte->size() || !gleicheListe(s.seitenTexte, (*_gezeigt.seitenTexte)[i]))
            return false;
        if (i >= _gezeigt.zusaetze->size() || !gleicheListe(s.zusaetze, (*_gezeigt.zusaetze)[i]))
            return false;
    }
    return _gezeigt.entfernt == _entferntStand();
}

QList<int> PdfEditor::_ansichtIndizes() const {
    const QList<SeitenEintragPtr>& eintraege = _b().eintraege();
    QList<int> indizes(eintraege.size(), -1);
    // What changes every page of the rendering at once. Removed foreign
    // annotations belong to their page: deleting or moving pages leaves
    // the others as they were written.
    if (!_gezeigt.seiten || !_gezeigt.textAenderungen || !_gezeigt.seitenTexte || !_gezeigt.zusaetze ||
        !_gezeigt.entfernt || _gezeigt.ocrStand != _b().stand(AenderungsArt::ocr) ||
        _gezeigt.ebenenStand != _b().stand(AenderungsArt::ebenen))
        return indizes;
    const QStringList entfernt = _gezeigt.entfernt->split(u',');
    const QList<QuellSeitePtr>& seiten = *_gezeigt.seiten;
    // A page keeps its engine page object while it is moved; pages written
    // anew, turned or replaced get a new one.
    QHash<const QuellSeite*, QList<int>> orte;
    for (qsizetype j = 0; j < seiten.size(); ++j)
        orte[seiten[j].get()].append(int(j));
    for (qsizetype i = 0; i < eintraege.size(); ++i) {
        const SeitenEintrag& s = *eintraege[i];
        for (int j : orte.value(s.seite.get())) {
            if (j < _gezeigt.textAenderungen->size() && gleicheListe(s.texte, (*_gezeigt.textAenderungen)[j]) &&
                j < _gezeigt.seitenTexte->size() && gleicheListe(s.seitenTexte, (*_gezeigt.seitenTexte)[j]) &&
                j < _gezeigt.zusaetze->size() && gleicheListe(s.zusaetze, (*_gezeigt.zusaetze)[j]) &&
                j < entfernt.size() && entfernt[j].toInt() == entfernte(s)) {
                indizes[i] = j;
                break;
            }
        }
    }
    return indizes;
}

PdfEditor::Schnappschuss PdfEditor::_schnappschussNehmen() const {
    Schnappschuss s;
    for (const SeitenEintragPtr& e : _b().eintraege()) {
        s.seiten << e->seite;
        s.textAenderungen << e->texte;
        s.zusaetze << e->zusaetze;
        s.seitenTexte << e->seitenTexte;
    }
    s.ocrStand = _b().stand(AenderungsArt::ocr);
    s.ebenenStand = _b().stand(AenderungsArt::ebenen);
    s.entfernt = _entferntStand();
    return s;
}

void PdfEditor::_schnappschussSetzen(const Schnappschuss& s) {
    _gezeigt.seiten = s.seiten;
    _gezeigt.ocrStand = s.ocrStand;
    _gezeigt.ebenenStand = s.ebenenStand;
    _gezeigt.textAenderungen = s.textAenderungen;
    _gezeigt.zusaetze = s.zusaetze;
    _gezeigt.seitenTexte = s.seitenTexte;
    _gezeigt.entfernt = s.entfernt;
}

QFuture<void> PdfEditor::_ansichtAktualisieren() {
    // One write at a time, and the newest state wins: a change made while a
    // write runs is not dropped but taken up by the next write, which starts
    // as soon as this one has ended. Writes side by side could end in any
    // order and leave the view on an older state than the model's.
    if (_gezeigt.schreibt)
        return _gezeigt.laufenderRender;
    if (_ansichtAktuell())
        return zukunft::fertig();
    // Captured before the write: a change made while it runs leaves the
    // snapshot stale, and the write that follows renders again.
    const Schnappschuss vorher = _schnappschussNehmen();
    QPointer<PdfEditor> selbst(this);
    const std::shared_ptr<PdfBearbeitung> bearbeitung = _bearbeitung;
    const auto schreiben = pdfEditorDienste().ansichtSchreiben;
    if (!_verfuegbar(bool(schreiben), sprache::tr("Das Speichern ist noch nicht verfügbar")))
        return zukunft::fertig();
    auto ende = std::make_shared<QPromise<void>>();
    ende->start();
    _gezeigt.schreibt = true;
    _gezeigt.laufenderRender = ende->future();
    QFuture<bool> lauf = _ausfuehren([selbst, bearbeitung, vorher, schreiben]() -> QFuture<void> {
        return schreiben(bearbeitung)
            .then(QCoreApplication::instance(), [selbst, vorher](QByteArray daten) {
                if (!selbst)
                    return;
                selbst->_schnappschussSetzen(vorher);
                selbst->_gezeigt.pdf = std::move(daten);
                ++selbst->_gezeigt.nummer;
                selbst->_gezeigt.schreibt = false;
                // What changed while this write ran is written now, started
                // before this busy job ends: the editor never looks idle
                // while its view is behind the model.
                selbst->_ansichtAktualisieren();
            });
    });
    zukunft::wennFertig(nullptr, lauf, [selbst, ende](QFuture<bool> f) {
        const bool erfolg = f.resultCount() > 0 && f.result();
        if (!selbst) {
            ende->finish();
            return;
        }
        if (!erfolg) {
            // A failed write waits for the next change instead of failing
            // again at once. One that fails before anything was shown
            // leaves the file as it was opened in view rather than an
            // endless loading circle; the snapshot stays empty, so the next
            // change renders again.
            selbst->_gezeigt.schreibt = false;
            if (!selbst->_gezeigt.pdf && selbst->_startAnsicht)
                selbst->_zustand([&] { selbst->_gezeigt.pdf = selbst->_startAnsicht; });
        }
        // The write that followed, if any, ends this one's wait too.
        const QFuture<void> weiter = selbst->_gezeigt.schreibt ? selbst->_gezeigt.laufenderRender : zukunft::fertig();
        if (weiter.isFinished()) {
            ende->finish();
            return;
        }
        zukunft::wennFertig(nullptr, weiter, [ende](QFuture<void>) { ende->finish(); });
    });
    return _gezeigt.laufenderRender;
}

QFuture<void> PdfEditor::_eingabenUebernehmen() {
    // Field and text entry commit synchronously into the model, and so do
    // count marks and polylines still being set point by point.
    for (AnmerkungsEbene* ebene : findChildren<AnmerkungsEbene*>()) {
        ebene->entwurfUebernehmen();
        EbenenTexteingabe* eingabe = ebene->texteingabe();
        if (!eingabe)
            continue;
        if (eingabe->feld())
            eingabe->feldBeenden();
        if (eingabe->schreibEintrag())
            eingabe->schreibenBeenden();
    }
    // The in-place editor's change is stored once the engine has found its
    // text, and shown after a new rendering.
    const QFuture<void> text = _familien->seitentext._textUebernahmeAbwarten();
    if (text.isFinished())
        return _ansichtSchreibenAbwarten();
    auto ende = std::make_shared<QPromise<void>>();
    ende->start();
    QPointer<PdfEditor> selbst(this);
    zukunft::wennFertig(nullptr, text, [selbst, ende](QFuture<void>) {
        if (!selbst) {
            ende->finish();
            return;
        }
        zukunft::wennFertig(nullptr, selbst->_ansichtAktualisieren(), [ende](QFuture<void>) { ende->finish(); });
    });
    return ende->future();
}

QFuture<void> PdfEditor::_ansichtSchreibenAbwarten() {
    // A text just written on a page goes into the shown PDF as a busy job;
    // a save started now would find the editor busy and write nothing.
    if (!_gezeigt.schreibt)
        return zukunft::fertig();
    auto ende = std::make_shared<QPromise<void>>();
    ende->start();
    QPointer<PdfEditor> selbst(this);
    // A change made meanwhile starts the next write as this one ends.
    zukunft::wennFertig(nullptr, _gezeigt.laufenderRender, [selbst, ende](QFuture<void>) {
        if (!selbst) {
            ende->finish();
            return;
        }
        zukunft::wennFertig(nullptr, selbst->_ansichtSchreibenAbwarten(), [ende](QFuture<void>) { ende->finish(); });
    });
    return ende->future();
}

QFuture<void> PdfEditor::_nachEingaben(std::function<QFuture<void>()> befehl) {
    const QFuture<void> eingaben = _eingabenUebernehmen();
    if (eingaben.isFinished())
        return befehl();
    auto ende = std::make_shared<QPromise<void>>();
    ende->start();
    QPointer<PdfEditor> selbst(this);
    zukunft::wennFertig(nullptr, eingaben, [selbst, ende, befehl = std::move(befehl)](QFuture<void>) {
        if (!selbst) {
            ende->finish();
            return;
        }
        zukunft::wennFertig(nullptr, befehl(), [ende](QFuture<void>) { ende->finish(); });
    });
    return ende->future();
}

void PdfEditor::_renderGezeigt(const QString& quelle) {
    _gezeigt.bereitQuelle = quelle;
    for (const std::function<void()>& f : std::exchange(_gezeigt.nachBereit, {}))
        f();
}

void PdfEditor::_wennAnsichtAktuell(std::function<void(bool)> weiter, int runde) {
    QPointer<PdfEditor> selbst(this);
    auto nochmal = [selbst, weiter, runde] {
        if (selbst)
            selbst->_wennAnsichtAktuell(weiter, runde + 1);
        else
            weiter(false);
    };
    if (runde > k_renderRunden) {
        weiter(false);
        return;
    }
    if (!_gezeigt.laufenderRender.isFinished()) {
        zukunft::wennFertig(nullptr, _gezeigt.laufenderRender, [nochmal](QFuture<void>) { nochmal(); });
        return;
    }
    if (!_ansichtAktuell()) {
        zukunft::wennFertig(nullptr, _ansichtAktualisieren(), [nochmal](QFuture<void>) { nochmal(); });
        return;
    }
    const std::shared_ptr<AnsichtDokument> dokument = _viewer->istBereit() ? _viewer->dokument() : nullptr;
    if (dokument && _gezeigt.bereitQuelle == kontext()._quellName() && !dokument->istGeschlossen()) {
        weiter(true);
        return;
    }
    // The latest rendering is written; the viewer is still loading it.
    _gezeigt.nachBereit.append(nochmal);
}

// ---- getters ----------------------------------------------------------------------

int PdfEditor::_seitenIndex() const {
    const int anzahl = _b().seitenzahl();
    return std::clamp(_aktuelleSeite.value_or(1) - 1, 0, std::max(0, anzahl - 1));
}

QList<int> PdfEditor::_zielSeiten() const {
    if (_modus == EditorModus::seiten && !_seitenAuswahl.isEmpty())
        return _seitenAuswahl;
    return {_seitenIndex()};
}

QList<AnmerkungPtr> PdfEditor::_gewaehlte() const {
    QList<AnmerkungPtr> liste;
    if (!_steuerung->auswahl)
        return liste;
    liste << _steuerung->auswahl->anmerkung;
    liste << _steuerung->weitere;
    return liste;
}

QString PdfEditor::_basisName() const { return basisName(_b().name()); }

// ---- rebuilding ----------------------------------------------------------------------

void PdfEditor::_aktualisierenSpaeter() {
    if (_aktualisierungGeplant)
        return;
    _aktualisierungGeplant = true;
    QTimer::singleShot(0, this, [this] {
        _aktualisierungGeplant = false;
        _aktualisieren();
    });
}

void PdfEditor::_aktualisieren() {
    ++_aktualisierungen;
    _seitenRuhe.stop();  // what it waited for is done now
    _rahmenAktualisieren();
    if (_modus == EditorModus::seiten)
        _familien->seiten._seitenAktualisieren();
    else
        kontext()._leseansichtAktualisieren();
    // The workspace redraws the tab strip and stores the session: only
    // when what it shows of this tab changed.
    const QString gemeldet = _b().name() + QLatin1Char('\n') + _b().pfad().value_or(QString()) +
                             (_b().ungespeichert() ? QStringLiteral("\n*") : QString());
    if (gemeldet != _gemeldet) {
        _gemeldet = gemeldet;
        if (_geaendert)
            _geaendert();
    }
}

void PdfEditor::_einstellungenGeaendert() { _zustand(); }

void PdfEditor::changeEvent(QEvent* ereignis) {
    QWidget::changeEvent(ereignis);
    if (theme::neuAufbauen(ereignis)) {
        _texteSetzen();
        _symboleSetzen();
        _aktualisieren();
    }
}

void PdfEditor::showEvent(QShowEvent* ereignis) {
    QWidget::showEvent(ereignis);
    _familien->speichern._verlassenWache();
}

}  // namespace velmor
