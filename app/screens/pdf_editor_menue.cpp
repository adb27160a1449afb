// The editor's main menu and its command search: the command list follows
// every build of the editor, the menu is made from it when its button is
// pressed, so an open menu never disappears under the user.
#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/erkennung/ocr.h"
#include "l10n/sprache.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/zukunft.h"
#include "screens/arbeitsbereich.h"
#include "widgets/hauptmenue.h"
#include "widgets/datei_dialoge.h"
#include "widgets/einstellungen_dialog.h"
#include "widgets/seiten_bereich_dialog.h"
#include "widgets/werkzeug_dialoge.h"

#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

namespace velmor {

namespace {

hauptmenue::Aktionen editorAktionen(PdfEditor* editor) {
    QPointer<PdfEditor> s(editor);
    return [s](const QString& id) -> std::function<void()> {
        // Each command acts on the editor as it is when it runs.
        auto mit = [s](std::function<void(PdfEditor&)> f) -> std::function<void()> {
            return [s, f = std::move(f)] {
                if (s)
                    f(*s);
            };
        };
        if (id == u"speichern_unter")
            return mit([](PdfEditor& e) { e.kontext()._speichernUnter(); });
        if (id == u"bereich_loeschen")
            return mit([](PdfEditor& e) { e.kontext()._seitenBereich(BereichsAktion::loeschen); });
        if (id == u"bereich_drehen")
            return mit([](PdfEditor& e) { e.kontext()._seitenBereich(BereichsAktion::drehen); });
        if (id == u"auswaehlen")
            return mit([](PdfEditor& e) { e.kontext()._seitenBereich(BereichsAktion::auswaehlen); });
        if (id == u"zuschneiden")
            return mit([](PdfEditor& e) { e.kontext()._zuschneiden(); });
        if (id == u"groesse")
            return mit([](PdfEditor& e) { e.kontext()._groesseAendern(); });
        if (id == u"normalisieren")
            return mit([](PdfEditor& e) { e.kontext()._normalisieren(); });
        if (id == u"aufteilen")
            return mit([](PdfEditor& e) { e.kontext()._aufteilen(); });
        if (id == u"text_ersetzen")
            return mit([](PdfEditor& e) { e.kontext()._textErsetzen(); });
        if (id == u"code")
            return mit([](PdfEditor& e) { e.kontext()._codeEinfuegen(); });
        if (id == u"objekte")
            return mit([](PdfEditor& e) { e.kontext()._objekteBearbeiten(); });
        if (id == u"kommentar_vor")
            return mit([](PdfEditor& e) { e.kontext()._kommentarSpringen(1); });
        if (id == u"kommentar_zurueck")
            return mit([](PdfEditor& e) { e.kontext()._kommentarSpringen(-1); });
        if (id == u"abflachen")
            return mit([](PdfEditor& e) { e.kontext()._abflachen(); });
        if (id == u"kommentare_loeschen")
            return mit([](PdfEditor& e) { e.kontext()._kommentareLoeschen(); });
        if (id == u"kommentare_aus")
            return mit([](PdfEditor& e) { e.kontext()._kommentareUmschalten(); });
        if (id == u"ansicht_zurueck")
            return mit([](PdfEditor& e) { e.kontext()._ansichtVerlaufGehen(-1); });
        if (id == u"ansicht_vor")
            return mit([](PdfEditor& e) { e.kontext()._ansichtVerlaufGehen(1); });
        if (id == u"erste_seite")
            return mit([](PdfEditor& e) { e.kontext()._zuSeite(0); });
        if (id == u"letzte_seite")
            return mit([](PdfEditor& e) { e.kontext()._zuSeite(std::max(0, e._b().seitenzahl() - 1)); });
        if (id == u"zoom_echt")
            return mit([](PdfEditor& e) { e.kontext()._zoomAuf(QStringLiteral("echt")); });
        if (id == u"zoom_breite")
            return mit([](PdfEditor& e) { e.kontext()._zoomAuf(QStringLiteral("breite")); });
        if (id == u"zoom_seite")
            return mit([](PdfEditor& e) { e.kontext()._zoom(0); });
        if (id == u"lesemodus")
            return mit([](PdfEditor& e) { e.kontext()._lesemodusSetzen(!e.lesemodus()); });
        if (id == u"ansicht_rechts")
            return mit([](PdfEditor& e) { e.kontext()._ansichtDrehen(1); });
        if (id == u"ansicht_links")
            return mit([](PdfEditor& e) { e.kontext()._ansichtDrehen(3); });
        if (id == u"duenne_linien")
            return mit([](PdfEditor& e) { e.kontext()._duenneLinienSetzen(!e.duenneLinien()); });
        if (id == u"anhaenge")
            return mit([](PdfEditor& e) { e._anhaenge(); });
        if (id == u"transparenzgitter")
            return mit([](PdfEditor& e) { e.kontext()._transparenzgitterUmschalten(); });
        if (id == u"uebergaenge")
            return mit([](PdfEditor& e) { e.kontext()._seitenuebergaenge(); });
        if (id == u"hilfslinien")
            return mit([](PdfEditor& e) { e.kontext()._hilfslinienDialog(); });
        if (id == u"praesentation")
            return mit([](PdfEditor& e) { e.kontext()._praesentation(); });
        if (id == u"begriffe")
            return mit([](PdfEditor& e) { e.kontext()._begriffeHervorheben(); });
        if (id == u"geteilt")
            return mit([](PdfEditor& e) { e.kontext()._geteiltSetzen(!e.geteilt()); });
        static const QList<std::pair<const char16_t*, FormularAktion>> formularAktionen = {
            {u"formular_erkennen", FormularAktion::erkennen},
            {u"formular_tabs", FormularAktion::tabReihenfolge},
            {u"formular_zuruecksetzen", FormularAktion::zuruecksetzen},
            {u"formular_exportieren", FormularAktion::exportieren},
            {u"formular_mail", FormularAktion::perMail},
            {u"formular_importieren", FormularAktion::importieren},
            {u"formular_csv", FormularAktion::ausCsv},
        };
        for (const auto& [schluessel, aktion] : formularAktionen)
            if (id == QStringView(schluessel))
                return mit([aktion = aktion](PdfEditor& e) { e.kontext()._formularAktion(aktion); });
        if (id == u"formular_rechenfolge")
            return mit([](PdfEditor& e) { e.kontext()._rechenfolge(); });
        if (id == u"schwaerzen")
            return mit([](PdfEditor& e) { e.kontext()._schwaerzenAnwenden(); });
        if (id == u"muster_schwaerzen")
            return mit([](PdfEditor& e) { e.kontext()._musterSchwaerzen(); });
        if (id == u"einstellungen")
            return mit([](PdfEditor& e) { einstellungen_dialog::einstellungenZeigen(&e); });
        return {};
    };
}

}  // namespace

QFuture<void> PdfEditor::_anhaenge() {
    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    const auto liste = [bearbeitung] { return bearbeitung->anhaenge(); };
    const auto entfernen = [selbst, bearbeitung](const AnhangPtr& anhang) {
        if (selbst)
            selbst->_zustand([&] { bearbeitung->anhangEntfernen(anhang); });
    };
    const auto hinzufuegen = [selbst, bearbeitung]() -> QFuture<void> {
        return datei_dialoge::beliebigeDateiWaehlen().then(
            QCoreApplication::instance(), [selbst, bearbeitung](std::optional<BenannteDatei> datei) {
                if (!datei || !selbst)
                    return;
                const qint64 groesse = datei->daten.size();
                selbst->_zustand([&] {
                    bearbeitung->anhangHinzufuegen(std::make_shared<const Anhang>(
                        Anhang{datei->name, datei->daten, QString(), std::nullopt, groesse}));
                });
                selbst->_meldung(sprache::tr("{0} angehängt (wirksam beim Speichern)", {datei->name}));
            });
    };
    const auto speichern = [selbst](const AnhangPtr& anhang) -> QFuture<void> {
        QByteArray daten;
        try {
            // A file too large to be read at open says so here.
            daten = anmerkungen_schreiben::anhangInhalt(*anhang);
        } catch (...) {
            if (selbst)
                selbst->_meldung(sprache::tr("Fehler: {0}", {arbeitsbereich::fehlerText(std::current_exception())}));
            return zukunft::fertig();
        }
        return datei_dialoge::bytesSpeichern(daten, anhang->name)
            .then(QCoreApplication::instance(), [selbst, name = anhang->name](bool gespeichert) {
                if (gespeichert && selbst)
                    selbst->_meldung(sprache::tr("{0} gespeichert", {name}));
            });
    };
    return werkzeug_dialoge::anhaengeDialog(this, liste, entfernen, hinzufuegen, speichern);
}

void PdfEditor::_hauptmenue(bool seitenModus) {
    hauptmenue::Zustand z;
    z.seitenModus = seitenModus;
    z.offeneDokumente = static_cast<int>(Arbeitsbereich::instanz().dokumente().size());
    z.verlaufIndex = kontext().verlaufIndex();
    z.verlaufLaenge = static_cast<int>(kontext().verlauf().size());
    z.kommentareAus = _anzeige.kommentareAus;
    z.lesemodus = _anzeige.lesemodus;
    z.duenneLinien = _anzeige.duenneLinien;
    z.geteilt = _anzeige.geteilt;
    z.vorgemerkteSchwaerzungen = kontext()._vorgemerkteSchwaerzungen();
    z.transparenzgitter = _anzeige.transparenzgitter;
    const hauptmenue::Aktionen aktionen = editorAktionen(this);
    // The probe reads folders and this runs on every rebuild: it is asked
    // only while the editor offers the command it describes.
    z.ocrVorhanden = aktionen(QStringLiteral("ocr")) && ocr::texterkennungVorhanden && ocr::texterkennungVorhanden();
    z.anhaenge = static_cast<int>(_b().anhaenge().size());
    z.kennwortSchutz = _b().schutz().has_value();
    if (_b().seitenuebergang())
        z.uebergang = _b().seitenuebergang()->stil;
    _menueStand = z;
    _befehle = hauptmenue::bauen(z, aktionen).befehle;
}

void PdfEditor::_hauptmenueOeffnen() {
    if (beschaeftigt())
        return;
    if (_offenesMenue) {
        _offenesMenue->close();
        return;
    }
    // Marks come and go without a rebuild of the editor: their count is
    // taken when the menu opens.
    _menueStand.vorgemerkteSchwaerzungen = kontext()._vorgemerkteSchwaerzungen();
    const hauptmenue::Menue m = hauptmenue::bauen(_menueStand, editorAktionen(this));
    QPointer<PdfEditor> s(this);
    QMenu* menue = hauptmenue::menueBauen(
        m,
        [s] {
            if (s)
                s->_befehlSuchen();
        },
        this);
    menue->setAttribute(Qt::WA_DeleteOnClose);
    _offenesMenue = menue;
    menue->popup(_menueKnopf->mapToGlobal(QPoint(_menueKnopf->width(), _menueKnopf->height())) -
                 QPoint(menue->sizeHint().width(), 0));
}

QFuture<void> PdfEditor::_befehlSuchen() {
    if (beschaeftigt())
        return zukunft::fertig();
    return befehl_suche::befehlSuchen(this, _befehle);
}

}  // namespace velmor
