/*
 * Asks for a set of zero-based page indexes through a modal dialog that does not block the caller.
 * The widgets are built first; one recompute lambda then reads scope, filter and typed range, and
 * writes both the visible state and a shared page list. Changes of scope, filter or text run it
 * again, so confirm button and list agree. When the dialog finishes, the list goes into the answer
 * and completes the promise; cancelling yields an empty optional.
 */
#include "widgets/seiten_bereich_dialog.h"

#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace velmor::seiten_bereich_dialog {

namespace {

// The values double as button ids in the group, so checkedId() can be switched over directly.
enum Umfang { alle, aktuelle, markierte, bereich };

// QSet has no defined order, so the copy is sorted to hand the filter ascending pages: {7, 2, 5}
// becomes 2, 5, 7.
QList<int> sortiert(const QSet<int>& menge) {
    QList<int> liste(menge.begin(), menge.end());
    std::sort(liste.begin(), liste.end());
    return liste;
}

}  // namespace

// Returns as soon as the dialog is open. aktuell is zero-based, and the lambdas hold copies of
// markiert and groesse, so later changes to the caller's set do not reach an open dialog.
QFuture<std::optional<BereichsWahl>> seitenBereichDialog(QWidget* kontext, BereichsAktion aktion, int aktuell,
                                                        SeitenGroesse groesse, const QSet<int>& markiert,
                                                        int anzahl) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("bereich_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(400);
    // Both arrays are indexed by the BereichsAktion value, so their order follows the enum and a
    // new action needs an entry in each.
    const char* titel[] = {"Seiten löschen", "Seiten drehen", "Seiten auswählen"};
    const char* okText[] = {"Löschen", "Drehen", "Auswählen"};
    dialog->setWindowTitle(sprache::tr(QString::fromUtf8(titel[int(aktion)])));
    auto* layout = new QVBoxLayout(dialog);

    auto* umfang = new QButtonGroup(dialog);
    const auto wahl = [&](Umfang u, const QString& name, const QString& text) {
        auto* knopf = new QRadioButton(text, dialog);
        knopf->setObjectName(name);
        umfang->addButton(knopf, u);
        return knopf;
    };
    layout->addWidget(wahl(alle, QStringLiteral("bereich_alle"), sprache::tr("Alle Seiten ({0})", {anzahl})));
    layout->addWidget(
        wahl(aktuelle, QStringLiteral("bereich_aktuelle"), sprache::tr("Aktuelle Seite ({0})", {aktuell + 1})));
    if (!markiert.isEmpty())
        layout->addWidget(wahl(markierte, QStringLiteral("bereich_markierte"),
                               sprache::tr("Markierte Seiten ({0})", {int(markiert.size())})));
    auto* bereichZeile = new QHBoxLayout;
    bereichZeile->addWidget(wahl(bereich, QStringLiteral("bereich_bereich"), QString()));
    auto* eingabe = new QLineEdit(dialog);
    eingabe->setObjectName(QStringLiteral("bereich_eingabe"));
    eingabe->setPlaceholderText(sprache::tr("z. B. 1-3, 5 oder gerade"));
    bereichZeile->addWidget(eingabe, 1);
    layout->addLayout(bereichZeile);
    auto* eingabeFehler = new QLabel(dialog);
    eingabeFehler->setObjectName(QStringLiteral("bereich_eingabe_fehler"));
    eingabeFehler->setWordWrap(true);
    QPalette rot = eingabeFehler->palette();
    rot.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
    eingabeFehler->setPalette(rot);
    eingabeFehler->hide();
    layout->addWidget(eingabeFehler);

    // Marked pages come first; deleting starts on the current page, the
    // others on all pages.
    const Umfang start = !markiert.isEmpty()                ? markierte
                         : aktion == BereichsAktion::loeschen ? aktuelle
                                                              : alle;
    // The button exists, as markierte is picked only when marks do. No signal is connected yet, so
    // the first calculation is the explicit call further down.
    umfang->button(start)->setChecked(true);

    auto* filterZeile = new QHBoxLayout;
    auto* filterText = new QLabel(sprache::tr("Davon"), dialog);
    auto* filter = new QComboBox(dialog);
    filter->setObjectName(QStringLiteral("bereich_filter"));
    // The row index is cast to SeitenFilter later, so the order here has to match that enum.
    for (const char* f : {"Alle Seiten im Bereich", "Nur gerade Seiten", "Nur ungerade Seiten", "Nur Hochformat",
                          "Nur Querformat"})
        filter->addItem(sprache::tr(QString::fromUtf8(f)));
    filterText->setBuddy(filter);
    filterZeile->addWidget(filterText);
    filterZeile->addWidget(filter, 1);
    layout->addLayout(filterZeile);

    // Stays null unless rotating; the finished handler uses that to tell whether there is a
    // direction to read.
    QButtonGroup* richtung = nullptr;
    if (aktion == BereichsAktion::drehen) {
        auto* richtungen = new QWidget(dialog);
        richtungen->setObjectName(QStringLiteral("bereich_richtung"));
        auto* zeile = new QHBoxLayout(richtungen);
        zeile->setContentsMargins(0, 0, 0, 0);
        zeile->setSpacing(0);
        richtung = new QButtonGroup(richtungen);
        const char* texte[] = {"90° rechts", "90° links", "180°"};
        // i is both button id and DrehRichtung value: 0 right, 1 left, 2 half turn.
        for (int i = 0; i < 3; ++i) {
            auto* knopf = new QPushButton(sprache::tr(QString::fromUtf8(texte[i])), richtungen);
            knopf->setObjectName(QStringLiteral("bereich_richtung_%1").arg(i));
            knopf->setCheckable(true);
            // An auto-default button would take Enter when focused and turn it into a change of
            // direction instead of a confirmation.
            knopf->setAutoDefault(false);
            knopf->setChecked(i == 0);
            richtung->addButton(knopf, i);
            zeile->addWidget(knopf);
        }
        richtung->setExclusive(true);
        layout->addWidget(richtungen);
    }

    auto* status = new QLabel(dialog);
    status->setObjectName(QStringLiteral("bereich_status"));
    layout->addSpacing(6);
    layout->addWidget(status);

    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    abbrechen->setAutoDefault(false);
    auto* ok = new QPushButton(sprache::tr(QString::fromUtf8(okText[int(aktion)])), dialog);
    ok->setObjectName(QStringLiteral("bereich_ok"));
    ok->setDefault(true);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(abbrechen);
    knoepfe->addWidget(ok);
    layout->addLayout(knoepfe);

    // The chosen pages, worked out again at every change.
    auto gewaehlt = std::make_shared<QList<int>>();
    // The one place that writes gewaehlt. It copies pointers and values, since it still runs after
    // this function has returned.
    const auto neuBerechnen = [=] {
        const auto f = static_cast<SeitenFilter>(std::max(0, filter->currentIndex()));
        QString fehler;
        QList<int> seiten;
        switch (umfang->checkedId()) {
        case alle: {
            QList<int> jede;
            for (int i = 0; i < anzahl; ++i)
                jede.append(i);
            seiten = seiten_auswahl::seitenFiltern(jede, f, groesse);
            break;
        }
        case aktuelle: seiten = seiten_auswahl::seitenFiltern({aktuell}, f, groesse); break;
        case markierte: seiten = seiten_auswahl::seitenFiltern(sortiert(markiert), f, groesse); break;
        default:
            // Bad text raises FormatFehler before seiten is assigned, so the list stays empty, the
            // message shows and confirming is off.
            try {
                seiten = seiten_auswahl::bereichLesen(eingabe->text(), anzahl, f, groesse);
            } catch (const FormatFehler& e) {
                fehler = e.text();
            }
        }
        *gewaehlt = seiten;
        eingabeFehler->setText(fehler);
        eingabeFehler->setVisible(!fehler.isEmpty());
        // With 5 pages, deleting 5 is refused and deleting 4 passes; rotating or selecting all 5
        // is fine.
        const bool alleWeg = aktion == BereichsAktion::loeschen && seiten.size() >= anzahl;
        QPalette p = status->palette();
        if (alleWeg) {
            status->setText(sprache::tr("Mindestens eine Seite muss bleiben"));
            p.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
        } else {
            status->setText(sprache::trn("Betrifft {0} Seite|Betrifft {0} Seiten", seiten.size(), {int(seiten.size())}));
            // The palette is carried over from the last run, so the normal colour must be put back
            // after a red one.
            p.setColor(QPalette::WindowText, dialog->palette().color(QPalette::WindowText));
        }
        status->setPalette(p);
        ok->setEnabled(!seiten.isEmpty() && !alleWeg);
    };
    // A switch toggles two buttons, one off and one on; reacting to the second alone avoids a
    // calculation in between.
    QObject::connect(umfang, &QButtonGroup::idToggled, dialog, [neuBerechnen](int, bool an) {
        if (an)
            neuBerechnen();
    });
    QObject::connect(filter, &QComboBox::currentIndexChanged, dialog, neuBerechnen);
    // Typing into the range, or clicking it, chooses it.
    QObject::connect(eingabe, &QLineEdit::textEdited, dialog, [umfang, neuBerechnen] {
        // Checking emits a toggle only when the button was off, so further typing needs the
        // explicit call.
        umfang->button(bereich)->setChecked(true);
        neuBerechnen();
    });
    QObject::connect(eingabe, &QLineEdit::selectionChanged, dialog, [umfang] {
        umfang->button(bereich)->setChecked(true);
    });
    // QLineEdit has no signal for gaining focus, so an event filter catches it, for example when
    // the field is reached with Tab. It passes the event on, and the field still handles it.
    struct FokusWaehlt : QObject {
        QButtonGroup* gruppe;
        explicit FokusWaehlt(QButtonGroup* g, QObject* eltern) : QObject(eltern), gruppe(g) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::FocusIn)
                gruppe->button(bereich)->setChecked(true);
            return QObject::eventFilter(o, e);
        }
    };
    eingabe->installEventFilter(new FokusWaehlt(umfang, eingabe));
    // Fills list, status and button state for the starting choice before anything is shown.
    neuBerechnen();

    // Held by the finished handler as well, because the dialog outlives this call. If the dialog
    // is destroyed unfinished, the last reference goes and Qt cancels the future.
    auto versprechen = std::make_shared<QPromise<std::optional<BereichsWahl>>>();
    versprechen->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, gewaehlt, richtung](int ergebnis) {
        std::optional<BereichsWahl> antwort;
        if (ergebnis == QDialog::Accepted) {
            antwort = BereichsWahl{};
            if (richtung)
                antwort->richtung = static_cast<DrehRichtung>(std::max(0, richtung->checkedId()));
            antwort->seiten = QSet<int>(gewaehlt->begin(), gewaehlt->end());
        }
        versprechen->addResult(antwort);
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

}  // namespace velmor::seiten_bereich_dialog
