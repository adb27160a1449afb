// The editor's main menu and its command search: the command list follows
// every build of the editor, the menu is made from it when its button is
// pressed, so an open menu never disappears under the user.
#include "screens/editor/menue.h"

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/konformitaet/verschluesseln.h"
#include "data/erkennung/ocr.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_vorab.h"
#include "widgets/datei_dialoge.h"
#include "widgets/einstellungen_dialog.h"
#include "widgets/seiten_bereich_dialog.h"
#include "widgets/werkzeug_dialoge.h"
#include "widgets/werkzeugleiste.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace velmor {

// Turns a command id into a callable. The returned function compares the id with the known ones in
// turn and hands back a closure without running it, so asking for a command has no effect on the
// editor. _hauptmenue relies on this when it only tests whether a command exists, while befehle()
// and _hauptmenueOeffnen pass the whole table to hauptmenue::bauen.
hauptmenue::Aktionen EditorMenue::_aktionen() {
    // The QPointer turns null once the widget is destroyed, while k and this are plain pointers
    // that notice nothing. The widget's life therefore stands for the life of the editor context,
    // and both raw pointers may be used only after s has been tested.
    QPointer<QWidget> s(_k.dialogEltern());
    EditorKontext* k = &_k;
    return [s, k, this](const QString& id) -> std::function<void()> {
        // Each command acts on the editor as it is when it runs.
        auto mit = [s, k](std::function<void(EditorKontext&)> f) -> std::function<void()> {
            // The closure owns its copy of f, because it can be stored in a menu entry or a
            // command list long after this call has returned.
            return [s, k, f = std::move(f)] {
                // A command kept beyond the editor's end does nothing here instead of reaching
                // through a dangling k.
                if (s)
                    f(*k);
            };
        };
        if (id == u"speichern_unter")
            return mit([](EditorKontext& e) { e._speichernUnter(); });
        if (id == u"drucken")
            return mit([](EditorKontext& e) { e._drucken(); });
        // The three range commands share one entry point and differ only in the BereichsAktion
        // they pass.
        if (id == u"bereich_loeschen")
            return mit([](EditorKontext& e) { e._seitenBereich(BereichsAktion::loeschen); });
        if (id == u"bereich_drehen")
            return mit([](EditorKontext& e) { e._seitenBereich(BereichsAktion::drehen); });
        if (id == u"auswaehlen")
            return mit([](EditorKontext& e) { e._seitenBereich(BereichsAktion::auswaehlen); });
        if (id == u"zuschneiden")
            return mit([](EditorKontext& e) { e._zuschneiden(); });
        if (id == u"groesse")
            return mit([](EditorKontext& e) { e._groesseAendern(); });
        if (id == u"normalisieren")
            return mit([](EditorKontext& e) { e._normalisieren(); });
        if (id == u"aufteilen")
            return mit([](EditorKontext& e) { e._aufteilen(); });
        if (id == u"text_ersetzen")
            return mit([](EditorKontext& e) { e._textErsetzen(); });
        if (id == u"code")
            return mit([](EditorKontext& e) { e._codeEinfuegen(); });
        if (id == u"objekte")
            return mit([](EditorKontext& e) { e._objekteBearbeiten(); });
        if (id == u"webadressen")
            return mit([](EditorKontext& e) { e._webadressenVerlinken(); });
        // The argument is a direction: 1 goes to the next comment, -1 to the previous one. The
        // view history further down uses the same signs.
        if (id == u"kommentar_vor")
            return mit([](EditorKontext& e) { e._kommentarSpringen(1); });
        if (id == u"kommentar_zurueck")
            return mit([](EditorKontext& e) { e._kommentarSpringen(-1); });
        if (id == u"xfdf_import")
            return mit([](EditorKontext& e) { e._xfdfImportieren(); });
        if (id == u"xfdf_export")
            return mit([](EditorKontext& e) { e._xfdfExportieren(); });
        // Runs the same method as xfdf_export; the argument true is what selects the other format.
        if (id == u"fdf_export")
            return mit([](EditorKontext& e) { e._xfdfExportieren(true); });
        if (id == u"abflachen")
            return mit([](EditorKontext& e) { e._abflachen(); });
        if (id == u"kommentare_loeschen")
            return mit([](EditorKontext& e) { e._kommentareLoeschen(); });
        if (id == u"kommentare_aus")
            return mit([](EditorKontext& e) { e._kommentareUmschalten(); });
        if (id == u"ansicht_zurueck")
            return mit([](EditorKontext& e) { e._ansichtVerlaufGehen(-1); });
        if (id == u"ansicht_vor")
            return mit([](EditorKontext& e) { e._ansichtVerlaufGehen(1); });
        if (id == u"erste_seite")
            return mit([](EditorKontext& e) { e._zuSeite(0); });
        // _zuSeite counts from 0, so the last of 12 pages is index 11. With no pages the
        // subtraction gives -1, which the max lifts to 0.
        if (id == u"letzte_seite")
            return mit([](EditorKontext& e) { e._zuSeite(std::max(0, e._b().seitenzahl() - 1)); });
        if (id == u"zoom_echt")
            return mit([](EditorKontext& e) { e._zoomAuf(QStringLiteral("echt")); });
        if (id == u"zoom_breite")
            return mit([](EditorKontext& e) { e._zoomAuf(QStringLiteral("breite")); });
        // A step of 0 is neither in nor out; _zoom then shows the current page whole.
        if (id == u"zoom_seite")
            return mit([](EditorKontext& e) { e._zoom(0); });
        // The switch is read when the command runs, not when the menu is built, so running the
        // same command twice turns the reading mode on and off again. The thin lines and the split
        // view work the same way.
        if (id == u"lesemodus")
            return mit([](EditorKontext& e) { e._lesemodusSetzen(!e.anzeige().lesemodus); });
        if (id == u"ansicht_rechts")
            return mit([](EditorKontext& e) { e._ansichtDrehen(1); });
        // Three quarter turns forward equal one back, since the rotation is kept modulo 4: from 1
        // (90°), 1 + 3 = 4 becomes 0.
        if (id == u"ansicht_links")
            return mit([](EditorKontext& e) { e._ansichtDrehen(3); });
        if (id == u"duenne_linien")
            return mit([](EditorKontext& e) { e._duenneLinienSetzen(!e.anzeige().duenneLinien); });
        // This command goes to this family's own method, not to the context, hence the captured
        // this. The future it returns is dropped, because nothing here waits for the dialog to
        // end.
        if (id == u"anhaenge")
            return mit([this](EditorKontext&) { _anhaenge(); });
        if (id == u"transparenzgitter")
            return mit([](EditorKontext& e) { e._transparenzgitterUmschalten(); });
        if (id == u"uebergaenge")
            return mit([](EditorKontext& e) { e._seitenuebergaenge(); });
        if (id == u"hilfslinien")
            return mit([](EditorKontext& e) { e._hilfslinienDialog(); });
        if (id == u"vorlesen_seite")
            return mit([](EditorKontext& e) { e._vorlesenStarten(QStringLiteral("seite")); });
        if (id == u"vorlesen_ab_hier")
            return mit([](EditorKontext& e) { e._vorlesenStarten(QStringLiteral("ab_hier")); });
        if (id == u"vorlesen_ende")
            return mit([](EditorKontext& e) { e._vorlesenBeenden(); });
        if (id == u"praesentation")
            return mit([](EditorKontext& e) { e._praesentation(); });
        if (id == u"begriffe")
            return mit([](EditorKontext& e) { e._begriffeHervorheben(); });
        if (id == u"geteilt")
            return mit([](EditorKontext& e) { e._geteiltSetzen(!e.anzeige().geteilt); });
        // Built once, on the first id that gets this far, and shared by later calls. The keys are
        // string literals, so the stored pointers stay valid for the whole run.
        static const QList<std::pair<const char16_t*, FormularAktion>> formularAktionen = {
            {u"formular_erkennen", FormularAktion::erkennen},
            {u"formular_tabs", FormularAktion::tabReihenfolge},
            {u"formular_zuruecksetzen", FormularAktion::zuruecksetzen},
            {u"formular_exportieren", FormularAktion::exportieren},
            {u"formular_mail", FormularAktion::perMail},
            {u"formular_importieren", FormularAktion::importieren},
            {u"formular_csv", FormularAktion::ausCsv},
        };
        // The form commands differ only in one enum value, so a table replaces a branch for each.
        // A new form action needs an entry here and the same id in the menu.
        for (const auto& [schluessel, aktion] : formularAktionen)
            if (id == QStringView(schluessel))
                return mit([aktion = aktion](EditorKontext& e) { e._formularAktion(aktion); });
        if (id == u"formular_rechenfolge")
            return mit([](EditorKontext& e) { e._rechenfolge(); });
        if (id == u"schwaerzen")
            return mit([](EditorKontext& e) { e._schwaerzenAnwenden(); });
        if (id == u"muster_schwaerzen")
            return mit([](EditorKontext& e) { e._musterSchwaerzen(); });
        // Header and watermark share _zusatz; false selects the first, true the second.
        if (id == u"kopf")
            return mit([](EditorKontext& e) { e._zusatz(false); });
        if (id == u"wasserzeichen")
            return mit([](EditorKontext& e) { e._zusatz(true); });
        if (id == u"hintergrund")
            return mit([](EditorKontext& e) { e._hintergrund(); });
        if (id == u"ueberlagern")
            return mit([](EditorKontext& e) { e._ueberlagern(); });
        if (id == u"graustufen")
            return mit([](EditorKontext& e) { e._graustufen(); });
        if (id == u"einfaerben")
            return mit([](EditorKontext& e) { e._einfaerben(); });
        if (id == u"schriften")
            return mit([](EditorKontext& e) { e._schriftenErsetzen(); });
        if (id == u"tabelle")
            return mit([](EditorKontext& e) { e._tabelleEinfuegen(); });
        if (id == u"ebene_neu")
            return mit([](EditorKontext& e) { e._ebeneNeu(); });
        if (id == u"bereinigen")
            return mit([](EditorKontext& e) { e._bereinigen(); });
        if (id == u"kennwort")
            return mit([](EditorKontext& e) { e._kennwort(); });
        if (id == u"signaturen")
            return mit([](EditorKontext& e) { e._signaturenPruefen(); });
        // Cutting and copying pages are one call: true cuts, false copies.
        if (id == u"seiten_ausschneiden")
            return mit([](EditorKontext& e) { e._seitenInAblage(true); });
        if (id == u"seiten_kopieren")
            return mit([](EditorKontext& e) { e._seitenInAblage(false); });
        if (id == u"seiten_einfuegen_ablage")
            return mit([](EditorKontext& e) { e._seitenAusAblage(); });
        if (id == u"einfuegen")
            return mit([](EditorKontext& e) { e._seitenAusDatei(); });
        if (id == u"ersetzen")
            return mit([](EditorKontext& e) { e._ersetzen(); });
        if (id == u"leer")
            return mit([](EditorKontext& e) { e._leereSeite(); });
        if (id == u"als_bild")
            return mit([](EditorKontext& e) { e._seitenAlsBild(); });
        if (id == u"beschriftung")
            return mit([](EditorKontext& e) { e._beschriftung(); });
        if (id == u"leere_loeschen")
            return mit([](EditorKontext& e) { e._leereSeitenLoeschen(); });
        if (id == u"doppelte_seiten")
            return mit([](EditorKontext& e) { e._doppelteSeiten(); });
        if (id == u"pro_blatt")
            return mit([](EditorKontext& e) { e._seitenProBlatt(); });
        if (id == u"gerade")
            return mit([](EditorKontext& e) { e._geradeRichten(); });
        if (id == u"scans_aufbereiten")
            return mit([](EditorKontext& e) { e._scansAufbereiten(); });
        if (id == u"word")
            return mit([](EditorKontext& e) { e._wordExport(); });
        if (id == u"excel")
            return mit([](EditorKontext& e) { e._excelExport(); });
        if (id == u"powerpoint")
            return mit([](EditorKontext& e) { e._powerpointExport(); });
        if (id == u"text_export")
            return mit([](EditorKontext& e) { e._textExport(); });
        if (id == u"bilder")
            return mit([](EditorKontext& e) { e._bilderExport(); });
        if (id == u"schnappschuss")
            return mit([](EditorKontext& e) { e._schnappschuss(); });
        if (id == u"ocr")
            return mit([](EditorKontext& e) { e._textErkennen(); });
        if (id == u"vergleichen")
            return mit([](EditorKontext& e) { e._vergleichen(); });
        if (id == u"barriere")
            return mit([](EditorKontext& e) { e._barrierefreiheit(); });
        if (id == u"woerter")
            return mit([](EditorKontext& e) { e._woerterZaehlen(); });
        if (id == u"einstellungen")
            return mit([](EditorKontext& e) { einstellungen_dialog::einstellungenZeigen(e.dialogEltern()); });
        if (id == u"signieren")
            return mit([](EditorKontext& e) { e._signieren(); });
        if (id == u"mail")
            return mit([](EditorKontext& e) { e._perMail(); });
        if (id == u"mail_alle")
            return mit([](EditorKontext& e) { e._allePerMail(); });
        if (id == u"pdfa")
            return mit([](EditorKontext& e) { e._pdfA(); });
        if (id == u"platzbedarf")
            return mit([](EditorKontext& e) { e._platzbedarf(); });
        if (id == u"optimieren")
            return mit([](EditorKontext& e) { e._optimieren(); });
        if (id == u"eigenschaften")
            return mit([](EditorKontext& e) { e._eigenschaften(); });
        if (id == u"teilen")
            return mit([](EditorKontext& e) { e._teilen(); });
        if (id == u"netzdrucken")
            return mit([](EditorKontext& e) { e._netzDrucken(); });
        // An unknown id yields an empty std::function. Callers have to test it before the call,
        // since invoking an empty one throws std::bad_function_call.
        return {};
    };
}

// Builds the four callbacks through which the attachments dialog lists, removes, adds and saves
// files. The dialog can stay open across several asynchronous steps, so the callbacks that use k
// test selbst first and test it again after each wait.
QFuture<void> EditorMenue::_anhaenge() {
    QPointer<QWidget> selbst(_k.dialogEltern());
    EditorKontext* k = &_k;
    // Taken once and captured by value, so all callbacks work on the same document model for as
    // long as the dialog is open.
    auto bearbeitung = _k.bearbeitung();
    // Returns the list as it stands at the moment of the call, so asking again after adding or
    // removing a file shows the change.
    const auto liste = [bearbeitung] { return bearbeitung->daten().anhaenge; };
    // The removal runs inside _zustand, as the adding below does, so the editor learns of the
    // change together with the model.
    const auto entfernen = [selbst, k, bearbeitung](const AnhangPtr& anhang) {
        if (selbst)
            k->_zustand([&] { anmerkungs_bearbeitung::anhangEntfernen(*bearbeitung, anhang); });
    };
    const auto hinzufuegen = [selbst, k, bearbeitung]() -> QFuture<void> {
        // Embedded files count as comments: a file that forbids them says
        // so before the chooser opens.
        if (!selbst || !k->_kommentierenErlaubt())
            return zukunft::fertig();
        // The continuation is tied to the application object, which outlives the editor. It
        // therefore runs in the main thread even if the editor was closed while the chooser was
        // open, and has to check for that itself.
        return datei_dialoge::beliebigeDateiWaehlen().then(
            QCoreApplication::instance(), [selbst, k, bearbeitung](std::optional<BenannteDatei> datei) {
                // No value means that no file was chosen; the model is then left alone and no
                // message appears.
                if (!datei || !selbst)
                    return;
                const qint64 groesse = datei->daten.size();
                // The attachment is created as a shared const object: its content is fixed once it
                // is in the list, and a change means replacing the entry.
                k->_zustand([&] {
                    anmerkungs_bearbeitung::anhangHinzufuegen(*bearbeitung, std::make_shared<const Anhang>(
                        Anhang{datei->name, datei->daten, QString(), std::nullopt, groesse}));
                });
                k->_meldung(sprache::tr("{0} angehängt (wirksam beim Speichern)", {datei->name}));
            });
    };
    // Works in a fixed order: read the content, ask whether it may leave without protection, then
    // open the save dialog. A file that can't be read thus fails before the user is asked
    // anything.
    const auto speichern = [selbst, k](const AnhangPtr& anhang) -> QFuture<void> {
        // Declared outside the try block because the continuation below captures the bytes after
        // the block has ended.
        QByteArray daten;
        try {
            // A file too large to be read at open says so here.
            daten = anmerkungen_schreiben::anhangInhalt(*anhang);
        } catch (...) {
            // The error is reported as a message and the returned future still finishes normally,
            // so the dialog doesn't have to handle an exception.
            if (selbst)
                k->_meldung(sprache::tr("Fehler: {0}", {k->fehlerText(std::current_exception())}));
            return zukunft::fertig();
        }
        // The attached file leaves the document's password behind.
        return zukunft::danach(QFuture<bool>(k->_ohneSchutzErlaubt()),
                               [selbst, k, daten, name = anhang->name](bool ja) -> QFuture<void> {
                                   if (!ja || !selbst)
                                       return zukunft::fertig();
                                   // The bytes read above are written, with the attachment's own
                                   // name as the suggestion. A result of false ends without a
                                   // message.
                                   return datei_dialoge::bytesSpeichern(daten, name)
                                       .then(QCoreApplication::instance(), [selbst, k, name](bool gespeichert) {
                                           if (gespeichert && selbst)
                                               k->_meldung(sprache::tr("{0} gespeichert", {name}));
                                       });
                               })
            .unwrap();
    };
    return werkzeug_dialoge::anhaengeDialog(_k.dialogEltern(), liste, entfernen, hinzufuegen, speichern);
}

// Collects the menu's state into a fresh value and stores it as a whole at the end, so nothing
// from the previous build survives: fields without a source in the current document, such as the
// transition style, keep their defaults.
void EditorMenue::_hauptmenue(bool seitenModus) {
    const AnzeigeZustand& anzeige = _k.anzeige();
    hauptmenue::Zustand z;
    z.seitenModus = seitenModus;
    z.offeneDokumente = _k.offeneDokumente();
    z.verlaufIndex = _k.verlaufIndex();
    z.verlaufLaenge = _k.verlaufLaenge();
    z.kommentareAus = anzeige.kommentareAus;
    z.lesemodus = anzeige.lesemodus;
    z.duenneLinien = anzeige.duenneLinien;
    z.geteilt = anzeige.geteilt;
    z.vorgemerkteSchwaerzungen = _k._vorgemerkteSchwaerzungen();
    z.transparenzgitter = anzeige.transparenzgitter;
    const hauptmenue::Aktionen aktionen = _aktionen();
    // The probe reads folders and this runs on every rebuild: it is asked
    // only while the editor offers the command it describes.
    z.ocrVorhanden = aktionen(QStringLiteral("ocr")) && ocr::texterkennungVorhanden && ocr::texterkennungVorhanden();
    z.anhaenge = static_cast<int>(_k._b().daten().anhaenge.size());
    // The name of the protection method is set only for a document that has protection; otherwise
    // the field stays at its default.
    if (const std::optional<KennwortSchutz>& schutz = _k._b().daten().schutz)
        z.kennwortVerfahren = verschluesselung::verfahrenName(*schutz);
    if (_k._b().daten().seitenuebergang)
        z.uebergang = _k._b().daten().seitenuebergang->stil;
    z.liestVor = _k.liestVor();
    // The two lines belong together: without the reset, befehle() would go on returning commands
    // made from the previous state.
    _menueStand = z;
    _befehle.reset();
}

// The reference points into _befehle and holds only until the next _hauptmenue call resets it.
// Whoever keeps the list across a rebuild has to copy it, as _befehlSuchen does.
const QList<Befehl>& EditorMenue::befehle() {
    if (!_befehle)
        _befehle = hauptmenue::bauen(_menueStand, _aktionen()).befehle;
    return *_befehle;
}

// Builds a new menu from the stored state on each opening, independently of the cached command
// list. Nothing opens while the editor is busy.
void EditorMenue::_hauptmenueOeffnen() {
    if (_k.beschaeftigt())
        return;
    // The button works as a toggle: a press while the menu still exists closes it and opens no
    // second one.
    if (_offenesMenue) {
        _offenesMenue->close();
        return;
    }
    // Marks come and go without a rebuild of the editor: their count is
    // taken when the menu opens.
    _menueStand.vorgemerkteSchwaerzungen = _k._vorgemerkteSchwaerzungen();
    const hauptmenue::Menue m = hauptmenue::bauen(_menueStand, _aktionen());
    QPointer<QWidget> s(_k.dialogEltern());
    // The menu's search entry runs _befehlSuchen through a closure with the same widget check as
    // the commands. The editor's widget is the menu's parent, so a menu still open is destroyed
    // along with it.
    QMenu* menue = hauptmenue::menueBauen(
        m,
        [s, this] {
            if (s)
                _befehlSuchen();
        },
        _k.dialogEltern());
    // The menu deletes itself after closing, and the QPointer set next then becomes null by
    // itself. That is how the toggle above can tell that no menu is open.
    menue->setAttribute(Qt::WA_DeleteOnClose);
    _offenesMenue = menue;
    QWidget* knopf = _k.menueKnopf();
    // Aligns the menu's right edge with the button's. With a button 40 wide and a menu 300 wide,
    // the menu starts 260 to the left of the button and directly below it. popup() returns at
    // once, so this method doesn't wait for a choice.
    menue->popup(knopf->mapToGlobal(QPoint(knopf->width(), knopf->height())) - QPoint(menue->sizeHint().width(), 0));
}

// Works on its own copy of the command list. Appending the tool bar's commands therefore leaves
// the cached list untouched, and a second search doesn't show them twice.
QFuture<void> EditorMenue::_befehlSuchen() {
    if (_k.beschaeftigt())
        return zukunft::fertig();
    // The tool bar's tools join the menu's commands while the reading view
    // shows the bar.
    QList<Befehl> befehle = this->befehle();
    // Both the place for the tools and the bar inside it may be absent; the search then offers the
    // menu's commands alone.
    if (!_menueStand.seitenModus)
        if (auto* leiste = _k.werkzeugPlatz() ? _k.werkzeugPlatz()->findChild<Werkzeugleiste*>() : nullptr)
            befehle += leiste->befehle();
    return befehl_suche::befehlSuchen(_k.dialogEltern(), befehle);
}

}  // namespace velmor
