// The editor's side of the context its command families hold: each entry
// hands the call to the frame or to the family that carries it out.
#include "screens/editor/kontext.h"
#include "screens/pdf_editor.h"
#include "screens/pdf_editor_familien.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/sprache.h"
#include "screens/arbeitsbereich.h"

#include <QToolButton>

namespace velmor {

namespace {

// Brings the first tab with unsaved changes to the front.
void ungespeichertenTabZeigen() {
    // The walk goes by index rather than by element because waehlen() takes a position in the tab
    // list. If no tab has unsaved changes, the loop runs out and the workspace stays exactly as it
    // was, so a caller gets no sign of whether a tab was found.
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    for (int i = 0; i < a.dokumente().size(); ++i) {
        const auto& b = a.dokumente()[i]->bearbeitung;
        // A tab can be open without an editing model, so the pointer is tested before
        // ungespeichert() is asked. Such a tab counts as having nothing to save. With tabs [no
        // model, saved, unsaved, unsaved] the loop stops at i = 2 and never looks at the fourth.
        if (b && b->ungespeichert()) {
            // The start page flag is cleared first, then the tab is chosen. The return follows at
            // once, so neither i nor b is used again after these calls have changed the workspace.
            a.startZeigen(false);
            a.waehlen(i);
            return;
        }
    }
}

// The models of the workspace's tabs, in tab order.
QList<std::shared_ptr<PdfBearbeitung>> offeneModelle() {
    // Tabs without a model are left out, so a position in this list is not a tab index: with tabs
    // [A, no model, C] the result is [A, C], and C sits at 1 here but at 2 in the workspace. The
    // entries are shared pointers, so a model stays alive for as long as the caller keeps the
    // list, even if its tab is closed meanwhile.
    QList<std::shared_ptr<PdfBearbeitung>> modelle;
    for (const OffenesDokumentPtr& d : Arbeitsbereich::instanz().dokumente())
        if (d->bearbeitung)
            modelle.append(d->bearbeitung);
    return modelle;
}

// A tab of the model the job loads, under the workspace's progress dialog.
QFuture<void> neuerTab(QWidget* kontext, EditorKontext::TabAuftrag auftrag) {
    // The job is moved into the lambda and lives there, because the loading may begin or continue
    // after this function has returned. A reference to the parameter would dangle by then.
    return arbeitsbereich::ladenUndZeigen(kontext, [auftrag = std::move(auftrag)](StatusMelden melden) {
        // The job expects a callback that takes a QString, so the dialog's StatusMelden is wrapped
        // in one. It is captured by copy because the job may keep reporting progress after this
        // lambda has returned its future.
        return auftrag([melden](const QString& text) { melden(text); })
            .then([](std::pair<QByteArray, std::shared_ptr<PdfBearbeitung>> geladen) {
                // Both halves are moved on: the bytes become the document's data, the pointer its
                // model. This step takes the finished value, not the future, so when the job ends
                // with an exception it is skipped and the exception travels on in the resulting
                // future to ladenUndZeigen.
                return GeladenesDokument{std::move(geladen.first), std::move(geladen.second)};
            });
    });
}

}  // namespace

// Being nested in PdfEditor gives this class access to the editor's private members, which the
// families do not get: they see the EditorKontext interface alone. It keeps no state beyond the
// reference to the editor, so each answer is read from the editor, a family or the workspace at
// the moment of the call, and two families asking in turn work on the same data.
class PdfEditor::Kontext final : public EditorKontext {
public:
    // Nothing is read from the editor here, just its address is kept. The families are looked up
    // through e._familien on each call, so this object can be built before they are; an entry that
    // leads to a family must not be called until _familien is set.
    explicit Kontext(PdfEditor& editor) : e(editor) {}

    // The const on this and similar entries covers the context alone. Because e is a reference, a
    // const entry can still hand out a model, a controller or a view that the caller may change.
    PdfBearbeitung& _b() const override { return e._b(); }
    // This hands out the editor's own pointer by reference. Work that continues after the call,
    // such as a step chained to a future, should copy the shared pointer, since the reference
    // follows the member if the editor is given another model.
    const std::shared_ptr<PdfBearbeitung>& bearbeitung() const override { return e.bearbeitung(); }
    AnmerkungsSteuerung& steuerung() const override { return e.steuerung(); }
    AnsichtSteuerung& viewer() const override { return e.viewer(); }
    // The view belongs to the reading view family, not to the frame, so this needs _familien to be
    // set, unlike viewer() and steuerung(), which the frame answers itself.
    PdfAnsicht* ansicht() const override { return e._familien->leseansicht.ansicht(); }
    QWidget* dialogEltern() const override { return &e; }
    QFuture<void> _aendern(const std::function<void()>& aenderung) override { return e._aendern(aenderung); }
    QFuture<bool> _ausfuehren(std::function<QFuture<void>()> auftrag) override { return e._ausfuehren(auftrag); }
    void _meldung(const QString& text) override { return e._meldung(text); }
    bool _verfuegbar(bool vorhanden, const QString& sonst) override { return e._verfuegbar(vorhanden, sonst); }
    bool _angeboten(bool vorhanden, const QString& titel) override { return e._angeboten(vorhanden, titel); }
    // The permission is read from the model's data on each call instead of being remembered, so
    // the answer follows the model. The message goes along with the flag, and the decision what to
    // do with it stays in the frame's _verfuegbar. A command family can therefore use the result
    // directly as its condition for going on.
    bool _aendernErlaubt() override { return e._verfuegbar(e._b().daten().rechte.aendern, sprache::tr("Die Berechtigungen dieses PDFs erlauben keine Änderungen")); }
    // Commenting has its own permission, apart from changing: a PDF may allow comments and forbid
    // changes. With aendern false and kommentieren true, _aendernErlaubt() passes false to
    // _verfuegbar and this entry passes true, so a comment command has to ask here.
    bool _kommentierenErlaubt() override { return e._verfuegbar(e._b().daten().rechte.kommentieren, sprache::tr("Die Berechtigungen dieses PDFs erlauben keine Kommentare")); }
    QString fehlerText(std::exception_ptr fehler) const override { return arbeitsbereich::fehlerText(fehler); }
    QFuture<std::optional<double>> _zahlErfragen(const QString& erklaerung, const QString& titel, const QString& praefix, const QString& suffix, const QString& vorgabe) override { return e._zahlErfragen(erklaerung, titel, praefix, suffix, vorgabe); }
    QFuture<std::optional<QString>> _textErfragen(const QString& titel, const QString& vorgabe) override { return e._textErfragen(titel, vorgabe); }
    EditorModus modus() const override { return e.modus(); }
    void _modusSetzen(EditorModus modus) override { return e._modusSetzen(modus); }
    bool beschaeftigt() const override { return e.beschaeftigt(); }
    // The flag is read straight from the frame. A family that resumes after waiting should ask
    // again, as the value it saw before the wait may be out of date.
    bool endet() const override { return e._endet; }
    // This and the next two entries give out the frame's fields themselves. A write through them
    // takes effect at once for everyone, but it runs no code of the frame. A change that has to go
    // through the frame's own handling belongs in the function passed to _zustand().
    QList<int>& seitenAuswahl() override { return e._seitenAuswahl; }
    // Empty and page 0 are different states here, so a caller has to test the optional before
    // using the number.
    std::optional<int>& aktuelleSeite() override { return e._aktuelleSeite; }
    AnzeigeZustand& anzeige() override { return e._anzeige; }
    int _seitenIndex() const override { return e._seitenIndex(); }
    QList<int> _zielSeiten() const override { return e._zielSeiten(); }
    QList<AnmerkungPtr> _gewaehlte() const override { return e._gewaehlte(); }
    QString _basisName() const override { return e._basisName(); }
    void _zustand(const std::function<void()>& aenderung) override { return e._zustand(aenderung); }
    QFuture<void> _ansichtAktualisieren() override { return e._ansichtAktualisieren(); }
    bool _ansichtAktuell() const override { return e._ansichtAktuell(); }
    QList<int> _ansichtIndizes() const override { return e._ansichtIndizes(); }
    // The preview pages come from the side bar family under a different name, so a change to
    // _leistenSeiten() also changes what the callers of this entry work on.
    QList<SeitenEintragPtr> _vorschauSeiten() override { return e._familien->seitenleiste._leistenSeiten(); }
    void _wennAnsichtAktuell(std::function<void(bool)> weiter) override { return e._wennAnsichtAktuell(weiter); }
    QWidget* menueKnopf() const override { return e._app.menueKnopf; }
    // Tabs are counted whether or not they have a model, in contrast to offeneBearbeitungen(),
    // which leaves those without one out. Three tabs of which one has no model give 3 here and a
    // list of two there. The cast is needed because Qt's size() is wider than int.
    int offeneDokumente() const override { return static_cast<int>(Arbeitsbereich::instanz().dokumente().size()); }
    const std::optional<QByteArray>& ansichtPdf() const override { return e.ansichtPdf(); }
    int ansichtNummer() const override { return e.ansichtNummer(); }
    // The bar's height is fixed: its size hint would lay out every button
    // for a figure the layout does not use.
    int _appLeistenHoehe() const override { return e._app.leiste->isHidden() ? 0 : appLeistenHoehe; }
    // The search family receives a copy of the list the frame is showing now. If _gezeigt changes
    // afterwards, the search keeps the older list until this is called again, so the call belongs
    // after the update of _gezeigt, not before it.
    void _viewerSeitenUebernehmen() override { e._familien->suche.viewerSeiten() = e._gezeigt.seiten; }
    void _renderGezeigt(const QString& quelle) override { return e._renderGezeigt(quelle); }
    void _seitenRuheStarten() override { return e._seitenRuhe.start(); }
    // The callback may be unset, and calling an empty std::function throws, so an editor nobody
    // listens to passes over the report without an error.
    void geaendertMelden() override { if (e._geaendert) e._geaendert(); }
    // This is the bare field behind the mode. Writing to it skips whatever _modusSetzen() does in
    // the frame besides storing the value, so ordinary mode changes go through that entry.
    EditorModus& modusStand() override { return e._modus; }
    QFuture<void> _hilfslinienDialog() override { return e._familien->darstellung._hilfslinienDialog(); }
    QFuture<void> _praesentation() override { return e._familien->darstellung._praesentation(); }
    QFuture<void> _seitenuebergaenge() override { return e._familien->darstellung._seitenuebergaenge(); }
    void _duenneLinienSetzen(bool an) override { return e._familien->darstellung._duenneLinienSetzen(an); }
    void _geteiltSetzen(bool an) override { return e._familien->darstellung._geteiltSetzen(an); }
    void _lesemodusSetzen(bool an) override { return e._familien->darstellung._lesemodusSetzen(an); }
    void _rasterUmschalten() override { return e._familien->darstellung._rasterUmschalten(); }
    void _layoutSetzen(SeitenLayout layout) override { return e._familien->darstellung._layoutSetzen(layout); }
    void _kommentareUmschalten() override { return e._familien->darstellung._kommentareUmschalten(); }
    void _transparenzgitterUmschalten() override { return e._familien->darstellung._transparenzgitterUmschalten(); }
    QWidget* _kontextMenue(const KontextMenueAnfrage& anfrage) override { return e._familien->kommentare._kontextMenue(anfrage); }
    zukunft::Ablauf<void> _abflachen() override { return e._familien->kommentare._abflachen(); }
    zukunft::Ablauf<void> _fremdeAntippen(int seite, FremdeAnmerkungPtr fremde) override { return e._familien->kommentare._fremdeAntippen(seite, fremde); }
    zukunft::Ablauf<void> _kommentarAktion(int seite, std::variant<AnmerkungPtr, FremdeAnmerkungPtr> kommentar, QString aktion) override { return e._familien->kommentare._kommentarAktion(seite, kommentar, aktion); }
    void _kommentarSpringen(int richtung) override { return e._familien->kommentare._kommentarSpringen(richtung); }
    zukunft::Ablauf<void> _kommentareExportieren(QString art) override {
        // The comment family's result is turned into a QFuture because nachEingaben() takes a
        // command of that type. The kind of export is captured by value: the command may run after
        // this function has returned, when a reference to the parameter would no longer be valid.
        return nachEingaben([this, art] { return QFuture<void>(e._familien->kommentare._kommentareExportieren(art)); });
    }
    zukunft::Ablauf<void> _kommentareLoeschen() override { return e._familien->kommentare._kommentareLoeschen(); }
    zukunft::Ablauf<void> _linkAnmerkung(AnmerkungPtr anmerkung) override { return e._familien->kommentare._linkAnmerkung(anmerkung); }
    zukunft::Ablauf<void> _linkAntippen(PdfLink link) override { return e._familien->kommentare._linkAntippen(link); }
    void _auswahlLoeschen() override { return e._familien->seitenEbenen._auswahlLoeschen(); }
    QFuture<void> _auswahlText() override { return e._familien->seitenEbenen._auswahlText(); }
    void _seitenEbenen(SeitenEbenenKontext& kontext) override { return e._familien->seitenEbenen._seitenEbenen(kontext); }
    QList<AnmerkungPtr> _sichtbareAnmerkungen(int index) const override { return e._familien->seitenEbenen._sichtbareAnmerkungen(index); }
    void _stil(const AnmerkungsSteuerung::StilAenderung& s) override { return e._familien->seitenEbenen._stil(s); }
    zukunft::Ablauf<void> _anhangKommentar() override { return e._familien->einfuegen._anhangKommentar(); }
    zukunft::Ablauf<void> _auswahlEbene() override { return e._familien->einfuegen._auswahlEbene(); }
    zukunft::Ablauf<void> _auswahlWiederholen() override { return e._familien->einfuegen._auswahlWiederholen(); }
    zukunft::Ablauf<void> _bildEinfuegen() override { return e._familien->einfuegen._bildEinfuegen(); }
    zukunft::Ablauf<void> _codeEinfuegen() override { return e._familien->einfuegen._codeEinfuegen(); }
    zukunft::Ablauf<void> _massstabWaehlen() override { return e._familien->einfuegen._massstabWaehlen(); }
    zukunft::Ablauf<void> _sammelUnterschrift() override { return e._familien->einfuegen._sammelUnterschrift(); }
    zukunft::Ablauf<void> _tonKommentar() override { return e._familien->einfuegen._tonKommentar(); }
    zukunft::Ablauf<void> _unterschriftEinfuegen() override { return e._familien->einfuegen._unterschriftEinfuegen(); }
    // Printing goes through nachEingaben() too, so text still being typed appears on paper. No
    // conversion is written out here: std::function accepts the family's result as it is, and the
    // Ablauf that comes back converts to the QFuture of the signature.
    QFuture<void> _drucken() override { return nachEingaben([this] { return e._familien->druck._drucken(); }); }
    QFuture<void> _feldAnlegen(int seite, FeldTyp typ, const PdfRechteck& rechteck) override { return e._familien->formular._feldAnlegen(seite, typ, rechteck); }
    QFuture<void> _feldAntippen(int seite, const FormFeldZeiger& feld) override { return e._familien->formular._feldAntippen(seite, feld); }
    // The result is a page and a rectangle together or nothing at all, so a caller has to test the
    // optional before it reads either half.
    QFuture<std::optional<std::pair<int, PdfRechteck>>> _signaturPlatzAufziehen(const QString& hinweis) override { return e._familien->formular._signaturPlatzAufziehen(hinweis); }
    QFuture<void> _formularAktion(FormularAktion aktion) override { return e._familien->formular._formularAktion(aktion); }
    QFuture<void> _formularAutomatischErkennen() override { return e._familien->formular._formularAutomatischErkennen(); }
    void _getipptenWertSetzen(const FormFeldZeiger& feld, const QString& wert) override { return e._familien->formular._getipptenWertSetzen(feld, wert); }
    QFuture<void> _rechenfolge() override { return e._familien->formular._rechenfolge(); }
    QFuture<Inhalt> _leistenInhalt() override { return e._familien->seitenleiste._leistenInhalt(); }
    void _leistenTabsSetzen() override { return e._familien->seitenleiste._leistenTabsSetzen(); }
    void _zuAnmerkung(int seite, const AnmerkungPtr& anmerkung) override { return e._familien->seitenleiste._zuAnmerkung(seite, anmerkung); }
    void _leseansichtAktualisieren() override { return e._familien->leseansicht._leseansichtAktualisieren(); }
    QWidget* _leseansichtBauen(QWidget* eltern) override { return e._familien->leseansicht._leseansichtBauen(eltern); }
    QString _quellName() const override { return e._familien->leseansicht._quellName(); }
    PdfAnsicht* zweiteAnsicht() const override { return e._familien->leseansicht.zweiteAnsicht(); }
    QWidget* werkzeugPlatz() const override { return e._familien->leseansicht.werkzeugPlatz(); }
    void _seitenleisteUmschalten() override { return e._familien->seitenleiste._seitenleisteUmschalten(); }
    bool seitenleisteGezeigt() const override { return e._familien->seitenleiste.seitenleisteGezeigt(); }
    void _leisteBauen(QWidget* flaeche) override { return e._familien->seitenleiste._leisteBauen(flaeche); }
    void _seitenleisteSetzen() override { return e._familien->seitenleiste._seitenleisteSetzen(); }
    int _leisteAnordnen(double w, int h) override { return e._familien->seitenleiste._leisteAnordnen(w, h); }
    int _bereichBreite(double w) const override { return e._familien->seitenleiste._bereichBreite(w); }
    void _leisteNachSprung() override { return e._familien->seitenleiste._leisteNachSprung(); }
    zukunft::Ablauf<void> _lesezeichenAktion(QString aktion, InhaltsEintrag eintrag) override { return e._familien->lesezeichen._lesezeichenAktion(aktion, eintrag); }
    zukunft::Ablauf<void> _lesezeichenMehr(QString aktion) override { return e._familien->lesezeichen._lesezeichenMehr(aktion); }
    zukunft::Ablauf<void> _lesezeichenNeu(std::optional<int> aufSeite, std::optional<QString> vorgabe) override { return e._familien->lesezeichen._lesezeichenNeu(aufSeite, vorgabe); }
    zukunft::Ablauf<void> _ueberschriftenUebernehmen() override { return e._familien->lesezeichen._ueberschriftenUebernehmen(); }
    QFuture<void> _befehlSuchen() override { return e._familien->menue._befehlSuchen(); }
    void _hauptmenue(bool seitenModus) override { return e._familien->menue._hauptmenue(seitenModus); }
    void _hauptmenueOeffnen() override { return e._familien->menue._hauptmenueOeffnen(); }
    void _werkzeugleisteAktualisieren() override { return e._familien->werkzeuge._werkzeugleisteAktualisieren(); }
    bool werkzeugleisteGebaut() const override { return e._familien->werkzeuge.werkzeugleisteGebaut(); }
    void _ansichtDrehen(int vierteltakte) override { return e._familien->navigation._ansichtDrehen(vierteltakte); }
    void _ansichtMerken() override { return e._familien->navigation._ansichtMerken(); }
    void _ansichtVerlaufGehen(int richtung) override { return e._familien->navigation._ansichtVerlaufGehen(richtung); }
    void _vorschauAendern(int schritt) override { return e._familien->navigation._vorschauAendern(schritt); }
    void _zoom(int schritt) override { return e._familien->navigation._zoom(schritt); }
    void _zoomAuf(const QString& art) override { return e._familien->navigation._zoomAuf(art); }
    void _zuSeite(int index) override { return e._familien->navigation._zuSeite(index); }
    QFuture<void> _zurLeseansicht() override { return e._familien->navigation._zurLeseansicht(); }
    ViewerZweiFingerZoom& zweiFingerZoom() override { return e._familien->navigation.zweiFingerZoom(); }
    const QList<QMatrix4x4>& verlauf() const override { return e._familien->navigation.verlauf(); }
    int verlaufIndex() const override { return e._familien->navigation.verlaufIndex(); }
    // The length is taken from the same list that verlauf() hands out, so the two cannot disagree:
    // four stored matrices give 4. Code that steps with verlaufIndex() can use it as the upper
    // bound without touching the list.
    int verlaufLaenge() const override { return static_cast<int>(e._familien->navigation.verlauf().size()); }
    zukunft::Ablauf<void> _objekteBearbeiten() override { return e._familien->objekte._objekteBearbeiten(); }
    QFuture<void> _musterSchwaerzen() override { return e._familien->schwaerzen._musterSchwaerzen(); }
    QFuture<bool> _schwaerzenAnwenden(bool fragen) override { return e._familien->schwaerzen._schwaerzenAnwenden(fragen); }
    // Splitting produces output from the document, so an open input is committed first, as for
    // _extrahieren(). The neighbouring page commands that change the document in place, such as
    // _groesseAendern() and _loeschen(), go straight to the family and do not wait here.
    QFuture<void> _aufteilen() override { return nachEingaben([this] { return e._familien->seiten._aufteilen(); }); }
    QFuture<void> _ebeneUmschalten(const std::optional<QString>& name, bool sichtbar) override { return e._familien->seiten._ebeneUmschalten(name, sichtbar); }
    QFuture<void> _extrahieren() override { return nachEingaben([this] { return e._familien->seiten._extrahieren(); }); }
    QFuture<void> _groesseAendern() override { return e._familien->seiten._groesseAendern(); }
    void _loeschen() override { return e._familien->seiten._loeschen(); }
    void _markierteDrehen(bool imUhrzeigersinn) override { return e._familien->seiten._markierteDrehen(imUhrzeigersinn); }
    QFuture<void> _normalisieren() override { return e._familien->seiten._normalisieren(); }
    void _seiteDrehen(int index, bool imUhrzeigersinn) override { return e._familien->seiten._seiteDrehen(index, imUhrzeigersinn); }
    void _seiteVerschieben(int von, int nach) override { return e._familien->seiten._seiteVerschieben(von, nach); }
    QFuture<void> _seitenBereich(BereichsAktion aktion, std::optional<int> aktuelle) override { return e._familien->seiten._seitenBereich(aktion, aktuelle); }
    void _seitenMenue(int index, const QPoint& fenster) override { return e._familien->seiten._seitenMenue(index, fenster); }
    QFuture<void> _zuschneiden() override { return e._familien->seiten._zuschneiden(); }
    // Without the detour through nachEingaben() a value still being typed into an open field would
    // not be in the model yet when the file is written. The save begins after that commit, so a
    // caller must wait for the returned future before it treats the document as saved.
    QFuture<void> _speichern() override { return nachEingaben([this] { return e._familien->speichern._speichern(); }); }
    QFuture<void> _speichernUnter() override { return nachEingaben([this] { return e._familien->speichern._speichernUnter(); }); }
    int _vorgemerkteSchwaerzungen() const override { return e._familien->speichern._vorgemerkteSchwaerzungen(); }
    // This calls the free function at the top of the file, whose name lacks the leading
    // underscore, so it is no recursion. It searches the whole workspace, and the tab it brings
    // forward may belong to another editor than this one.
    void _ungespeichertenTabZeigen() override { ungespeichertenTabZeigen(); }
    // This pastes through the stamp family and is not the page insertion: that one is also called
    // _einfuegen() in its own family, but is reached here as _seitenAusDatei(). The plain bool
    // comes back at once, so a key handler can decide directly whether the paste was taken.
    bool _einfuegen() override { return e._familien->stempel._einfuegen(); }
    bool _kopieren(bool ausschneiden) override { return e._familien->stempel._kopieren(ausschneiden); }
    QFuture<void> _stempel() override { return e._familien->stempel._stempel(); }
    zukunft::Ablauf<void> _stempelAusSeite(int index) override { return e._familien->stempel._stempelAusSeite(index); }
    QFuture<void> _begriffeHervorheben() override { return e._familien->suche._begriffeHervorheben(); }
    QList<MusterSeite> _textSeiten() const override { return e._familien->suche._textSeiten(); }
    // Although it stands among the search entries, this one leads to the structure family.
    QFuture<void> _webadressenVerlinken() override { return e._familien->struktur._webadressenVerlinken(); }
    // The number shown in the view and the page in the model can differ, for instance when the
    // model has changed since the view was made. The optional leaves room for a shown page with no
    // counterpart, so the caller must test it before indexing the model.
    std::optional<int> _modellSeite(int gezeigt) const override { return e._familien->suche._modellSeite(gezeigt); }
    void _sucherErneuern() override { return e._familien->suche._sucherErneuern(); }
    void _suchleisteAktualisieren() override { return e._familien->suche._suchleisteAktualisieren(); }
    void _suchleisteOeffnen() override { return e._familien->suche._suchleisteOeffnen(); }
    void _suchleisteSchliessen() override { return e._familien->suche._suchleisteSchliessen(); }
    // A reference to the pointer is returned, so whoever builds the surrounding layout can store
    // the widget here and the search family finds it in its own member. Returning the pointer by
    // value would lose that assignment.
    QWidget*& suchPlatz() override { return e._familien->suche.suchPlatz(); }
    bool suchleisteOffen() const override { return e._familien->suche.suchleisteOffen(); }
    QLineEdit* suchfeld() const override { return e._familien->suche.suchfeld(); }
    TextSucher* sucher() const override { return e._familien->suche.sucher(); }
    // This is the same optional that _viewerSeitenUebernehmen() fills. It can be emptied or
    // replaced through the reference, and an empty optional is a different state from a list
    // without pages.
    std::optional<QList<QuellSeitePtr>>& viewerSeiten() override { return e._familien->suche.viewerSeiten(); }
    QFuture<void> _textAntippen(int index, PdfPunkt punkt) override { return e._familien->seitentext._textAntippen(index, punkt); }
    TextAufSeite* _textAufSeiteBauen(const AnsichtSeite& seite, QWidget* eltern) override { return e._familien->seitentext._textAufSeiteBauen(seite, eltern); }
    QFuture<void> _textErsetzen() override { return e._familien->seitentext._textErsetzen(); }
    std::optional<int> _textBearbeitungAuf(int index) const override { return e._familien->seitentext._textBearbeitungAuf(index); }

    zukunft::Ablauf<void> _kommentarListeExportieren(QString art) override {
        // The comment exchange entries that write something out follow one pattern: copy the
        // arguments into the command, let nachEingaben() commit the open input, then run the
        // family's method. A new export should be added the same way, or it would miss a comment
        // text that is still being edited.
        return nachEingaben([this, art] { return QFuture<void>(e._familien->kommentarAustausch._kommentarListeExportieren(art)); });
    }
    zukunft::Ablauf<void> _zusammenfassung() override {
        return nachEingaben([this] { return QFuture<void>(e._familien->kommentarAustausch._zusammenfassung()); });
    }
    zukunft::Ablauf<void> _xfdfExportieren(bool fdf) override {
        // The flag is passed by value into the command, so the format chosen at the time of the
        // call holds even if the commit takes a while.
        return nachEingaben([this, fdf] { return QFuture<void>(e._familien->kommentarAustausch._xfdfExportieren(fdf)); });
    }
    zukunft::Ablauf<void> _messwerteExportieren() override {
        return nachEingaben([this] { return QFuture<void>(e._familien->kommentarAustausch._messwerteExportieren()); });
    }
    // The import is handed directly to the family, without the wait that the exports above have.
    zukunft::Ablauf<void> _xfdfImportieren() override { return e._familien->kommentarAustausch._xfdfImportieren(); }

    QFuture<void> _vorlesenStarten(QString bereich) override { return e._familien->vorlesen._vorlesenStarten(bereich); }
    void _auswahlVorlesen(QString text) override { return e._familien->vorlesen._auswahlVorlesen(text); }
    void _vorlesenBeenden() override { return e._familien->vorlesen._vorlesenBeenden(); }
    bool liestVor() const override { return e._familien->vorlesen.liestVor(); }
    QWidget* _vorleseLeisteBauen(QWidget* eltern) override { return e._familien->vorlesen._vorleseLeisteBauen(eltern); }

    zukunft::Ablauf<void> _zusatz(bool wasserzeichen) override { return e._familien->gestalten._zusatz(wasserzeichen); }
    zukunft::Ablauf<void> _hintergrund() override { return e._familien->gestalten._hintergrund(); }
    zukunft::Ablauf<void> _ueberlagern() override { return e._familien->gestalten._ueberlagern(); }
    zukunft::Ablauf<void> _graustufen() override { return e._familien->gestalten._graustufen(); }
    zukunft::Ablauf<void> _einfaerben() override { return e._familien->gestalten._einfaerben(); }
    zukunft::Ablauf<void> _schriftenErsetzen() override { return e._familien->gestalten._schriftenErsetzen(); }
    zukunft::Ablauf<void> _tabelleEinfuegen() override { return e._familien->gestalten._tabelleEinfuegen(); }
    zukunft::Ablauf<void> _ebeneNeu() override { return e._familien->gestalten._ebeneNeu(); }

    zukunft::Ablauf<void> _bereinigen() override { return e._familien->schuetzen._bereinigen(); }
    zukunft::Ablauf<void> _kennwort() override { return e._familien->schuetzen._kennwort(); }
    zukunft::Ablauf<void> _seitenInAblage(bool ausschneiden) override { return e._familien->seitenbefehle._seitenInAblage(ausschneiden); }
    zukunft::Ablauf<void> _seitenAusAblage() override { return e._familien->seitenbefehle._seitenAusAblage(); }
    // The clipboard for pages is asked of the class, not of this editor's family object. The
    // answer is therefore not tied to one tab, which lets pages taken in one document be offered
    // for pasting in another.
    bool seitenAblageGefuellt() const override { return EditorSeitenbefehle::ablage().gefuellt(); }
    // The target is the page family's _einfuegen(), renamed in the interface because the plain
    // name already stands for pasting through the stamp family.
    zukunft::Ablauf<void> _seitenAusDatei() override { return e._familien->seitenbefehle._einfuegen(); }
    zukunft::Ablauf<void> _ersetzen() override { return e._familien->seitenbefehle._ersetzen(); }
    void _duplizieren() override { return e._familien->seitenbefehle._duplizieren(); }
    zukunft::Ablauf<void> _leereSeite() override { return e._familien->seitenbefehle._leereSeite(); }
    void _umkehren() override { return e._familien->seitenbefehle._umkehren(); }
    void _tauschen() override { return e._familien->seitenbefehle._tauschen(); }
    zukunft::Ablauf<void> _beschriftung() override { return e._familien->seitenbefehle._beschriftung(); }
    zukunft::Ablauf<void> _seitenAlsBild() override { return e._familien->seitenbefehle._seitenAlsBild(); }
    zukunft::Ablauf<void> _alsNeuesDokument(QSet<int> seiten) override {
        // The set of pages is copied into the command, so a selection that changes while the input
        // is being committed does not alter which pages go into the new document. The page numbers
        // themselves are not checked again here.
        return nachEingaben([this, seiten] { return QFuture<void>(e._familien->seitenbefehle._alsNeuesDokument(seiten)); });
    }
    std::pair<double, double> _anzeigeGroesse(int index) const override { return e._familien->seitenbefehle._anzeigeGroesse(index); }
    // The editor serves as the widget context for the progress dialog, and the job is moved on
    // because it is not needed here afterwards. The free function turns the loaded pair into a
    // workspace tab.
    QFuture<void> _neuerTab(TabAuftrag auftrag) override { return neuerTab(&e, std::move(auftrag)); }
    zukunft::Ablauf<void> _signieren() override {
        // The open input is committed before signing starts, because a signature covers the bytes
        // of the file: a value committed afterwards would be a change to a document already
        // signed.
        return nachEingaben([this] { return QFuture<void>(e._familien->signieren._signieren()); });
    }
    QFuture<bool> _vorDemSpeichern() override { return e._familien->speichern._vorDemSpeichern(); }
    QFuture<bool> _zertifizierungFragen(const QByteArray& neu) override {
        return e._familien->speichern._zertifizierungFragen(neu);
    }
    // Opening is left to the workspace, as a file opened from here belongs to the program as a
    // whole and not to this document. The editor is passed along as the widget context.
    QFuture<void> _dateiOeffnen(const DateiDaten& datei) override { return arbeitsbereich::dateiOeffnen(&e, datei); }

    zukunft::Ablauf<void> _signaturenPruefen() override { return e._familien->signaturen._signaturenPruefen(); }
    // The bytes come from the frame's _startAnsicht and are not copied. The optional can be empty,
    // so it must be tested first, and a caller that keeps the data longer should take its own
    // QByteArray, which is cheap because Qt shares the contents.
    const std::optional<QByteArray>& startDaten() const override { return e._startAnsicht; }
    zukunft::Ablauf<void> _scansAufbereiten() override { return e._familien->seitenwerkzeuge._scansAufbereiten(); }
    zukunft::Ablauf<void> _geradeRichten() override { return e._familien->seitenwerkzeuge._geradeRichten(); }
    zukunft::Ablauf<void> _seitenProBlatt() override { return e._familien->seitenwerkzeuge._seitenProBlatt(); }
    zukunft::Ablauf<void> _doppelteSeiten() override { return e._familien->seitenwerkzeuge._doppelteSeiten(); }
    zukunft::Ablauf<void> _leereSeitenLoeschen() override { return e._familien->seitenwerkzeuge._leereSeitenLoeschen(); }
    zukunft::Ablauf<void> _perMail() override {
        return nachEingaben([this] { return QFuture<void>(e._familien->dateibefehle._perMail()); });
    }
    zukunft::Ablauf<void> _allePerMail() override {
        // The wait concerns the input open in this editor, since e._nachEingaben() is called on
        // this one frame, even though the command is about more than one document.
        return nachEingaben([this] { return QFuture<void>(e._familien->dateibefehle._allePerMail()); });
    }
    zukunft::Ablauf<void> _eigenschaften() override { return e._familien->dateibefehle._eigenschaften(); }
    zukunft::Ablauf<void> _pdfA() override {
        // Conversion and optimising wait for the open input, while _eigenschaften() and
        // _platzbedarf() in the same family are called directly.
        return nachEingaben([this] { return QFuture<void>(e._familien->dateibefehle._pdfA()); });
    }
    zukunft::Ablauf<void> _platzbedarf() override { return e._familien->dateibefehle._platzbedarf(); }
    zukunft::Ablauf<void> _optimieren() override {
        return nachEingaben([this] { return QFuture<void>(e._familien->dateibefehle._optimieren()); });
    }
    zukunft::Ablauf<void> _teilen() override {
        return nachEingaben([this] { return QFuture<void>(e._familien->dateibefehle._teilen()); });
    }
    // The list spans the workspace and is built anew on each call, so it is a snapshot: tabs
    // opened later do not appear in it, and the position of an entry is no tab index.
    QList<std::shared_ptr<PdfBearbeitung>> offeneBearbeitungen() const override { return offeneModelle(); }

    zukunft::Ablauf<void> _wordExport() override {
        // The export entries from here to _bilderExport() share one form, so the converted file
        // contains what is on the screen, including a field the user has not left yet. Each lambda
        // keeps the context by its this pointer, which must stay valid until the command has run.
        return nachEingaben([this] { return QFuture<void>(e._familien->exportieren._wordExport()); });
    }
    zukunft::Ablauf<void> _excelExport() override {
        return nachEingaben([this] { return QFuture<void>(e._familien->exportieren._excelExport()); });
    }
    zukunft::Ablauf<void> _powerpointExport() override {
        return nachEingaben([this] { return QFuture<void>(e._familien->exportieren._powerpointExport()); });
    }
    zukunft::Ablauf<void> _textExport() override {
        return nachEingaben([this] { return QFuture<void>(e._familien->exportieren._textExport()); });
    }
    zukunft::Ablauf<void> _bilderExport() override {
        return nachEingaben([this] { return QFuture<void>(e._familien->exportieren._bilderExport()); });
    }
    // This answers a question and writes nothing, so it does not pass through nachEingaben(). It
    // is a step for an export to wait on, and its bool is not available before the flow has
    // finished.
    zukunft::Ablauf<bool> _ohneSchutzErlaubt() override { return e._familien->exportieren._ohneSchutzErlaubt(); }
    zukunft::Ablauf<void> _schnappschuss() override { return e._familien->analyse._schnappschuss(); }
    QFuture<QList<int>> _seitenOhneText() override { return e._familien->analyse._seitenOhneText(); }
    // The list is moved on, as this entry does not need it again. No list and an empty list remain
    // different values for the family, so a caller without a page choice should pass an empty
    // optional and not an empty list.
    zukunft::Ablauf<void> _textErkennen(std::optional<QList<int>> seiten) override { return e._familien->analyse._textErkennen(std::move(seiten)); }
    zukunft::Ablauf<void> _vergleichen() override { return e._familien->analyse._vergleichen(); }
    zukunft::Ablauf<void> _barrierefreiheit() override { return e._familien->analyse._barrierefreiheit(); }
    zukunft::Ablauf<void> _woerterZaehlen() override { return e._familien->analyse._woerterZaehlen(); }
    QFuture<void> _netzDrucken() override { return nachEingaben([this] { return e._familien->netzdruck._netzDrucken(); }); }

private:
    // A command that writes, prints, sends or leaves the document works on
    // what the user sees: an input still open is committed first.
    zukunft::Ablauf<void> nachEingaben(std::function<QFuture<void>()> befehl) {
        // The order is kept by the frame: its _nachEingaben() receives the command as a function,
        // not as a running future, so the work cannot start before the frame calls it. Passing an
        // already started future would defeat the purpose. The result is wrapped in an Ablauf
        // because that is what most of the callers return. The command holds this, so the context
        // and its editor have to outlive the wait.
        return zukunft::Ablauf<void>(e._nachEingaben(std::move(befehl)));
    }

    // Not owned: the editor must live longer than this object. As a reference it cannot be pointed
    // at another editor, so a context serves one editor for its whole life.
    PdfEditor& e;
};

// The context is built here because the class is defined in this file alone; elsewhere it is known
// just by the interface. The caller owns the result and should drop it no later than the editor,
// and after the families that use it.
std::unique_ptr<EditorKontext> PdfEditor::_kontextBauen() {
    return std::make_unique<Kontext>(*this);
}

}  // namespace velmor
