// The editor's main menu and its command search: the command list follows
// every build of the editor, the menu is made from it when its button is
// pressed, so an open menu never disappears under the user.
#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "plattform/zukunft.h"
#include "screens/arbeitsbereich.h"
#include "screens/hauptmenue.h"
#include "widgets/einstellungen_dialog.h"
#include "widgets/seiten_bereich_dialog.h"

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
            return mit([](PdfEditor& e) { e._speichernUnter(); });
        if (id == u"bereich_loeschen")
            return mit([](PdfEditor& e) { e._seitenBereich(BereichsAktion::loeschen); });
        if (id == u"bereich_drehen")
            return mit([](PdfEditor& e) { e._seitenBereich(BereichsAktion::drehen); });
        if (id == u"auswaehlen")
            return mit([](PdfEditor& e) { e._seitenBereich(BereichsAktion::auswaehlen); });
        if (id == u"normalisieren")
            return mit([](PdfEditor& e) { e._normalisieren(); });
        if (id == u"aufteilen")
            return mit([](PdfEditor& e) { e._aufteilen(); });
        if (id == u"kommentare_aus")
            return mit([](PdfEditor& e) { e._kommentareUmschalten(); });
        if (id == u"ansicht_zurueck")
            return mit([](PdfEditor& e) { e._ansichtVerlaufGehen(-1); });
        if (id == u"ansicht_vor")
            return mit([](PdfEditor& e) { e._ansichtVerlaufGehen(1); });
        if (id == u"erste_seite")
            return mit([](PdfEditor& e) { e._zuSeite(0); });
        if (id == u"letzte_seite")
            return mit([](PdfEditor& e) { e._zuSeite(std::max(0, e._b().seitenzahl() - 1)); });
        if (id == u"zoom_echt")
            return mit([](PdfEditor& e) { e._zoomAuf(QStringLiteral("echt")); });
        if (id == u"zoom_breite")
            return mit([](PdfEditor& e) { e._zoomAuf(QStringLiteral("breite")); });
        if (id == u"zoom_seite")
            return mit([](PdfEditor& e) { e._zoom(0); });
        if (id == u"lesemodus")
            return mit([](PdfEditor& e) { e._lesemodusSetzen(!e.lesemodus()); });
        if (id == u"ansicht_rechts")
            return mit([](PdfEditor& e) { e._ansichtDrehen(1); });
        if (id == u"ansicht_links")
            return mit([](PdfEditor& e) { e._ansichtDrehen(3); });
        if (id == u"duenne_linien")
            return mit([](PdfEditor& e) { e._duenneLinienSetzen(!e.duenneLinien()); });
        if (id == u"geteilt")
            return mit([](PdfEditor& e) { e._geteiltSetzen(!e.geteilt()); });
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
                return mit([aktion = aktion](PdfEditor& e) { e._formularAktion(aktion); });
        if (id == u"formular_rechenfolge")
            return mit([](PdfEditor& e) { e._rechenfolge(); });
        if (id == u"einstellungen")
            return mit([](PdfEditor& e) { einstellungen_dialog::einstellungenZeigen(&e); });
        return {};
    };
}

}  // namespace

void PdfEditor::_kommentareUmschalten() {
    _zustand([this] { _kommentareAus = !_kommentareAus; });
    // A hidden comment cannot stay selected.
    _steuerung->auswaehlen(std::nullopt);
    _steuerung->benachrichtigen();
}

void PdfEditor::_hauptmenue(bool seitenModus) {
    hauptmenue::Zustand z;
    z.seitenModus = seitenModus;
    z.offeneDokumente = static_cast<int>(Arbeitsbereich::instanz().dokumente().size());
    z.verlaufIndex = _verlaufIndex;
    z.verlaufLaenge = static_cast<int>(_verlauf.size());
    z.kommentareAus = _kommentareAus;
    z.lesemodus = _lesemodus;
    z.duenneLinien = _duenneLinien;
    z.geteilt = _geteilt;
    _menueStand = z;
    _befehle = hauptmenue::bauen(z, editorAktionen(this)).befehle;
}

void PdfEditor::_hauptmenueOeffnen() {
    if (beschaeftigt())
        return;
    if (_offenesMenue) {
        _offenesMenue->close();
        return;
    }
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
