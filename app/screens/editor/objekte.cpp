// Picking page objects, the action dialog beside them, and rewriting the
// page for each action.
#include "screens/editor/objekte.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/formular/formular.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft_ablauf.h"
#include "widgets/anmerkungs_ebene.h"
#include "widgets/dialog_bau.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velmor {

namespace {

// Numbers without a case of their own, 4 among them, are shown as the general "Objekt".
QString artName(int typ) {
    switch (typ) {
    case 1: return sprache::tr("Text");
    case 2: return sprache::tr("Grafik");
    case 3: return sprache::tr("Bild");
    case 5: return sprache::tr("Gruppe");
    default: return sprache::tr("Objekt");
    }
}

// Clears the highlight when the command ends, however it ends.
struct HervorhebungEnde {
    // Guards k: the reference is touched only while the editor widget still exists, since the
    // command may end because the editor was closed.
    QPointer<QWidget> editor;
    EditorKontext& k;
    ~HervorhebungEnde() {
        if (editor)
            k.steuerung().objektRahmenLoeschen();
    }
};

}  // namespace

// A frame is tried first as a container, then reduced to its centre; a tap goes straight to the
// point search. That search returns at most one object, the smallest under the point: a tap on a
// 10 by 10 image (area 100) lying on a 200 by 100 path (area 20000) picks the image, whichever
// comes first in the list.
QList<SeitenObjekt> EditorObjekte::_objekteIn(const QList<SeitenObjekt>& objekte, const PdfRechteck& rechteck) {
    const std::optional<PdfPunkt> tipp = formular::tippPunkt(rechteck);
    if (!tipp) {
        QList<SeitenObjekt> innen;
        for (const SeitenObjekt& o : objekte)
            if (o.rahmen.links >= rechteck.links && o.rahmen.rechts <= rechteck.rechts &&
                o.rahmen.unten >= rechteck.unten && o.rahmen.oben <= rechteck.oben)
                innen.append(o);
        if (!innen.isEmpty())
            return innen;
    }
    const PdfPunkt punkt = tipp.value_or(rechteck.mitte());
    const SeitenObjekt* bestes = nullptr;
    double kleinste = 0;
    for (const SeitenObjekt& o : objekte) {
        // The margin lets thin objects be hit at all. A horizontal rule of height 0 could hardly
        // be met exactly, and with an area of 0 it then wins over whatever larger object lies
        // around it.
        if (!o.rahmen.erweitert(3).enthaelt(punkt))
            continue;
        const double flaeche = (o.rahmen.rechts - o.rahmen.links) * (o.rahmen.oben - o.rahmen.unten);
        // Of two the same size the later one lies on top, where the user looks.
        if (!bestes || flaeche <= kleinste) {
            bestes = &o;
            kleinste = flaeche;
        }
    }
    if (!bestes)
        return {};
    return {*bestes};
}

// Builds the dialog by hand and resolves to the id of the clicked button. The ids are compared as
// plain strings in _objekteBearbeiten, so a new action has to be added in both places.
QFuture<std::optional<QString>> EditorObjekte::_objektAktionWaehlen(const QList<SeitenObjekt>& gewaehlt) {
    QStringList arten;
    // Each kind is named once, in the order of first appearance: two texts and an image give "3
    // Objekte gewählt (Text, Bild)".
    for (const SeitenObjekt& o : gewaehlt) {
        const QString a = artName(o.typ);
        if (!arten.contains(a))
            arten.append(a);
    }
    QDialog* dialog = dialog_bau::neuerDialog(
        _k.dialogEltern(), QStringLiteral("objekt_dialog"),
        sprache::trn("{0} Objekt gewählt ({1})|{0} Objekte gewählt ({1})", gewaehlt.size(), {int(gewaehlt.size()), arten.join(QStringLiteral(", "))}), {},
        280);
    // The cast is unchecked and relies on neuerDialog giving the dialog a vertical box layout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    // The title inside as well: not every window manager shows one.
    auto* titel = new QLabel(dialog->windowTitle(), dialog);
    titel->setObjectName(QStringLiteral("objekt_titel"));
    QFont fett = titel->font();
    fett.setBold(true);
    titel->setFont(fett);
    layout->addWidget(titel);
    // Shared between the button handlers, which write it, and the reader passed to oeffnen, so it
    // outlives this function, which returns while the dialog is still open.
    auto wahl = std::make_shared<QString>();
    const std::pair<const char*, QString> aktionen[] = {
        {"verschieben", sprache::tr("Verschieben …")},
        {"groesser", sprache::tr("Größer (125 %)")},
        {"kleiner", sprache::tr("Kleiner (80 %)")},
        {"loeschen", sprache::tr("Löschen")},
    };
    for (const auto& [id, titel] : aktionen) {
        auto* knopf = new QPushButton(titel, dialog);
        const QString aktion = QString::fromLatin1(id);
        knopf->setObjectName(QStringLiteral("objekt_") + aktion);
        // Buttons in a dialog are auto-default unless told otherwise; without this, Enter could
        // trigger an action, deletion included.
        knopf->setAutoDefault(false);
        QObject::connect(knopf, &QPushButton::clicked, dialog, [dialog, wahl, aktion] {
            *wahl = aktion;
            dialog->accept();
        });
        layout->addWidget(knopf);
    }
    layout->addSpacing(8);
    auto* fertig = new QPushButton(sprache::tr("Fertig"), dialog);
    fertig->setObjectName(QStringLiteral("objekt_fertig"));
    QObject::connect(fertig, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(fertig);
    // Comes after all buttons are in the layout, because the placement depends on the dialog's
    // final size.
    _nebenHervorhebung(dialog);
    return dialog_bau::oeffnen<QString>(dialog, [wahl] { return *wahl; });
}

// Unites the highlighted frames, maps them to the screen and tries the right side first, then the
// left. Each early return leaves the dialog where it was.
void EditorObjekte::_nebenHervorhebung(QWidget* fenster) const {
    // Beside the highlighted objects rather than over them, so that the
    // user sees what an action will change.
    const AnmerkungsSteuerung& steuerung = _k.steuerung();
    if (!steuerung.objektSeite || steuerung.objektRahmen.isEmpty())
        return;
    // The page's layer is found by its object name, which carries the page index; a page without a
    // visible layer offers no screen position to align to.
    const auto* ebene =
        _k.dialogEltern()->findChild<AnmerkungsEbene*>(QStringLiteral("ebene_%1").arg(*steuerung.objektSeite));
    if (!ebene || !ebene->isVisible())
        return;
    PdfRechteck r = steuerung.objektRahmen.first();
    for (const PdfRechteck& o : steuerung.objektRahmen)
        r = r.vereint(o);
    // PDF coordinates grow upwards, so the upper left corner is links and oben. Normalizing keeps
    // the rectangle valid if the mapping swaps the corners, and the aligned rectangle rounds
    // outwards, so no edge of the objects is cut off.
    const QRect ziel = QRectF(ebene->mapToGlobal(ebene->zuBildschirm({r.links, r.oben})),
                              ebene->mapToGlobal(ebene->zuBildschirm({r.rechts, r.unten})))
                           .normalized()
                           .toAlignedRect();
    const QScreen* bildschirm = _k.dialogEltern()->window()->screen();
    if (!bildschirm)
        return;
    const QRect platz = bildschirm->availableGeometry();
    // The dialog has not been opened yet, so its size must be settled from the layout before it is
    // measured.
    fenster->adjustSize();
    const QSize g = fenster->frameSize().expandedTo(fenster->size());
    constexpr int abstand = 16;
    // With a screen from 0 to 1919, a target from 1500 to 1700 and a dialog 300 wide, the right
    // side would start at 1716 and end at 2016, beyond the edge. The dialog then goes to 1500 - 16
    // - 300 = 1184.
    int x = ziel.right() + abstand;
    if (x + g.width() > platz.right())
        x = ziel.left() - abstand - g.width();
    if (x < platz.left())
        return;  // no room on either side: the dialog stays centred
    // std::clamp needs a lower bound no greater than the upper one. The inner maximum ensures that
    // for a dialog taller than the screen, which is then put at the top edge.
    const int y = std::clamp(ziel.top(), platz.top(), std::max(platz.top(), platz.bottom() - g.height()));
    fenster->move(x, y);
}

// Runs as a loop of choosing, rewriting and finding again, so that several actions can follow on
// the same objects without picking them anew. After each wait selbst is checked before _k is
// touched, since the editor may have been closed meanwhile.
zukunft::Ablauf<void> EditorObjekte::_objekteBearbeiten() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    if (!_k._aendernErlaubt())
        co_return;
    const QFuture<std::optional<std::pair<int, PdfRechteck>>> platzF = _k._signaturPlatzAufziehen(
        sprache::tr("Objekt antippen oder einen Rahmen um mehrere Objekte aufziehen (Esc bricht ab)"));
    const std::optional<std::pair<int, PdfRechteck>> platz = co_await zukunft::warten(platzF);
    // The page count is read after the wait, so an index that no longer exists is turned away
    // here.
    if (!selbst || !platz || platz->first < 0 || platz->first >= _k._b().seitenzahl())
        co_return;
    const int seite = platz->first;

    // Reading fails only when the document is gone or the engine refuses;
    // the user learns why instead of the command ending in silence.
    QList<SeitenObjekt> objekte;
    std::exception_ptr lesefehler;
    // The exception is kept rather than reported in the handler, so that the check for a living
    // editor comes before the message.
    try {
        const QFuture<QList<SeitenObjekt>> objekteF = umschreiben::objekteLesen(_k._b(), seite);
        objekte = co_await zukunft::warten(objekteF);
    } catch (...) {
        lesefehler = std::current_exception();
    }
    if (!selbst)
        co_return;
    if (lesefehler) {
        _k._meldung(sprache::tr("Fehler: {0}", {_k.fehlerText(lesefehler)}));
        co_return;
    }
    QList<SeitenObjekt> wahl = _objekteIn(objekte, platz->second);
    if (wahl.isEmpty()) {
        _k._meldung(sprache::tr("Dort liegt kein Objekt des Originals"));
        co_return;
    }

    // Declared outside the loop: the highlight stays through all rounds and goes only when the
    // command returns.
    const HervorhebungEnde ende{selbst, _k};
    while (selbst && !wahl.isEmpty()) {
        QList<PdfRechteck> rahmen;
        for (const SeitenObjekt& o : std::as_const(wahl))
            rahmen.append(o.rahmen);
        // Set again in every round, because the frames have moved or the last round showed only
        // their union.
        _k.steuerung().objektRahmenSetzen(seite, rahmen);

        const QFuture<std::optional<QString>> aktionF = _objektAktionWaehlen(wahl);
        const std::optional<QString> aktion = co_await zukunft::warten(aktionF);
        if (!selbst || !aktion)
            co_return;

        // The group is scaled and moved around the centre of its common frame, so the objects keep
        // their places relative to one another.
        PdfRechteck vereint = rahmen.first();
        for (const PdfRechteck& r : std::as_const(rahmen))
            vereint = vereint.vereint(r);
        const PdfPunkt mitte = vereint.mitte();
        double dx = 0, dy = 0, faktor = 1.0;
        const bool loeschen = *aktion == u"loeschen";
        // The two factors undo each other, 1.25 * 0.8 = 1, so one step larger and one smaller
        // restore the size.
        if (*aktion == u"groesser") {
            faktor = 1.25;
        } else if (*aktion == u"kleiner") {
            faktor = 0.8;
        } else if (*aktion == u"verschieben") {
            // Shows one common frame while the target is picked, because it is the centre of this
            // frame that lands on the chosen point.
            _k.steuerung().objektRahmenSetzen(seite, {vereint});
            const QFuture<std::optional<std::pair<int, PdfRechteck>>> zielF =
                _k._signaturPlatzAufziehen(sprache::tr("Neue Stelle antippen: dorthin kommt die Mitte der Auswahl"));
            const std::optional<std::pair<int, PdfRechteck>> ziel = co_await zukunft::warten(zielF);
            if (!selbst || !ziel)
                co_return;
            // A target on another page does not end the command: the loop starts over with the
            // same objects and the dialog opens again.
            if (ziel->first != seite) {
                _k._meldung(sprache::tr("Objekte bleiben auf ihrer Seite"));
                continue;
            }
            const PdfPunkt p = formular::tippPunkt(ziel->second).value_or(ziel->second.mitte());
            dx = p.x - mitte.x;
            dy = p.y - mitte.y;
        } else if (!loeschen) {
            co_return;
        }

        QList<PdfRechteck> erwartet;
        QList<SeitenObjektAenderung> aenderungen;
        // Scales each corner about the centre, then shifts it. With the centre at x = 150 and a
        // factor of 1.25, an object from 100 to 200 is expected from 87.5 to 212.5. The change
        // handed to the engine carries the same centre, shift and factor, so the two must stay in
        // step or the object is not found again below.
        for (const SeitenObjekt& o : std::as_const(wahl)) {
            const PdfRechteck& r = o.rahmen;
            erwartet.append({(r.links - mitte.x) * faktor + mitte.x + dx, (r.unten - mitte.y) * faktor + mitte.y + dy,
                             (r.rechts - mitte.x) * faktor + mitte.x + dx, (r.oben - mitte.y) * faktor + mitte.y + dy});
            aenderungen.append({mitte, dx, dy, faktor, o.index, loeschen});
        }
        const std::shared_ptr<PdfBearbeitung> bearbeitung = _k.bearbeitung();
        // The rewrite comes first and the change step follows on the application's thread.
        // Unwrapping makes the busy step last until both are done, and the captured shared pointer
        // keeps the model alive meanwhile.
        const QFuture<bool> laufF = _k._ausfuehren([this, selbst, bearbeitung, seite, aenderungen]() -> QFuture<void> {
            return umschreiben::objekteAendern(*bearbeitung, seite, aenderungen)
                .then(QCoreApplication::instance(),
                      [this, selbst]() -> QFuture<void> {
                          // The change step rebuilds the editor and, in the
                          // reading view, brings the shown PDF up to date.
                          return selbst ? _k._aendern([] {}) : zukunft::fertig();
                      })
                .unwrap();
        });
        const bool gelungen = co_await zukunft::warten(laufF);
        if (!selbst)
            co_return;
        // Deleting ends the command either way, as there is nothing left to act on; the message
        // appears only after success.
        if (loeschen) {
            if (gelungen)
                _k._meldung(sprache::trn("{0} Objekt gelöscht|{0} Objekte gelöscht", wahl.size(), {int(wahl.size())}));
            co_return;
        }

        // The rewritten page numbers its objects anew: find each moved
        // object again by where it should now lie.
        QList<SeitenObjekt> neu;
        std::exception_ptr fehler;
        try {
            const QFuture<QList<SeitenObjekt>> nachherF = umschreiben::objekteLesen(_k._b(), seite);
            neu = co_await zukunft::warten(nachherF);
        } catch (...) {
            fehler = std::current_exception();
        }
        if (!selbst || fehler)
            co_return;
        // Frames are compared approximately. An object already taken is skipped, so two expected
        // frames cannot claim the same one. Objects that are not found drop out of the selection,
        // and an empty selection ends the loop.
        wahl.clear();
        for (const PdfRechteck& e : std::as_const(erwartet))
            for (const SeitenObjekt& o : std::as_const(neu))
                if (o.rahmen.ungefaehr(e) && !wahl.contains(o)) {
                    wahl.append(o);
                    break;
                }
    }
}

}  // namespace velmor
