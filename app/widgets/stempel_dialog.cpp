/*
 * Offers two dialogs that return a future at once instead of blocking: one picks a stamp, the
 * other names a new one made from a page. In the first, presets and the user's own text end in one
 * closing helper, which stores the result in a shared slot and accepts the dialog; the finished
 * signal then moves the slot into the promise. Cancelling leaves the slot empty. A chosen image
 * stamp takes another way: the future stays without a value and the stamp goes to a callback. The
 * second dialog leaves opening and result handling to dialog_bau.
 */
#include "widgets/stempel_dialog.h"

#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "widgets/dialog_bau.h"
#include "widgets/fluss_layout.h"
#include "widgets/freigeben.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmor::stempel_dialog {

namespace {

// The text is the German source text: it goes unchanged into the button's object name and through
// the translation onto the button and the stamp.
struct Vorgabe {
    const char* text;
    quint32 farbe;
};

// Colours are ARGB with the alpha byte first; FF means opaque.
constexpr quint32 gruen = 0xFF2E7D32, blau = 0xFF1565C0, grau = 0xFF616161, rot = 0xFFC62828;

constexpr Vorgabe vorgaben[] = {
    {"GEPRÜFT", gruen},      {"FREIGEGEBEN", gruen}, {"ERLEDIGT", gruen},
    {"ENTWURF", blau},       {"ZUR KENNTNIS", blau}, {"KOPIE", grau},
    {"ABGELEHNT", rot},      {"NICHT FREIGEGEBEN", rot}, {"VERTRAULICH", rot},
};

// The order is that of the buttons, and the first colour is the one selected at the start.
constexpr quint32 eigeneFarben[] = {rot, gruen, blau, grau};

// Drops the alpha byte: 0xFFC62828 gives "#c62828", the form style sheets take.
QString farbName(quint32 argb) { return QColor::fromRgba(argb).name(QColor::HexRgb); }

// Upper-cases every character as it is typed, keeping the cursor in place.
class GrossEingabe : public QLineEdit {
public:
    // textEdited reports user edits only, so the setText in the handler does not call it again.
    // Since setText moves the cursor to the end, the position is saved before and restored after.
    explicit GrossEingabe(QWidget* parent) : QLineEdit(parent) {
        connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
            const QString gross = t.toUpper();
            if (gross == t)
                return;
            const int cursor = cursorPosition();
            setText(gross);
            // Upper-casing can change the length ("ß" becomes "SS"), so the position is limited to
            // the new text.
            setCursorPosition(std::min<int>(cursor, gross.size()));
        });
    }
};

}  // namespace

// Uses the local date, which near midnight can differ from the date of a time given in UTC. A
// blank author leaves the date alone, without the separating dot.
QString stempelZusatz(const QDateTime& zeit, const QString& autor) {
    const QString datum = zeit.toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    const QString name = autor.trimmed();
    return name.isEmpty() ? datum : datum + QStringLiteral(" · ") + name;
}

// The future yields an empty value on cancel and also when an image stamp was chosen, so callers
// that care must watch waehlen to tell the two apart. Both callbacks may be empty. The dialog
// deletes itself on closing.
QFuture<std::optional<StempelErgebnis>> stempelDialog(QWidget* kontext, const QString& autor,
                                                      std::function<QFuture<void>(const BildStempel&)> entfernen,
                                                      std::function<void(const BildStempel&)> waehlen,
                                                      const QList<BildStempel>& bildStempel) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("stempel_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Stempel"));
    dialog->setModal(true);

    // Shared because QPromise can't be copied while the handler holding it may be. If the dialog
    // is destroyed without finishing, the last reference goes with it and the future ends as
    // cancelled.
    auto versprechen = std::make_shared<QPromise<std::optional<StempelErgebnis>>>();
    versprechen->start();
    auto ergebnis = std::make_shared<std::optional<StempelErgebnis>>();
    // The slot must be filled before accept, which emits finished straight away, and that handler
    // reads the slot.
    auto schliessen = [dialog, ergebnis](std::optional<StempelErgebnis> e) {
        *ergebnis = std::move(e);
        dialog->accept();
    };

    auto* inhalt = new QWidget;
    auto* spalte = new QVBoxLayout(inhalt);

    // Taken once on opening, so the check box and the finished stamp show the same date even if
    // midnight passes in between.
    const QString zusatz = stempelZusatz(QDateTime::currentDateTime(), autor);
    // Created before its place in the column because the preset buttons above it already need it;
    // adding it to the layout later gives it its parent.
    auto* datum = new QCheckBox(sprache::tr("Datum und Name darunter ({0})", {zusatz}));
    datum->setObjectName(QStringLiteral("stempel_datum"));
    datum->setChecked(true);
    // Evaluated on the click, so the check box counts as it stands at that moment. The title takes
    // the first line, date and name the second.
    auto mitZusatz = [datum, zusatz](const QString& titel) {
        return datum->isChecked() ? sprache::tr("{0}\n{1}", {titel, zusatz}) : titel;
    };

    // 1. Preset buttons drawn as the stamp will look.
    auto* vorgabeReihe = new QWidget;
    auto* vorgabeFluss = new FlussLayout(vorgabeReihe, 8, 8);
    for (const Vorgabe& v : vorgaben) {
        const QString deutsch = QString::fromUtf8(v.text);
        const QString text = sprache::tr(deutsch);
        auto* knopf = new QPushButton(text);
        knopf->setObjectName(QStringLiteral("stempel_") + deutsch);
        knopf->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 2px solid %1; border-radius: 4px;"
                                            " font-weight: bold; padding: 6px 10px; background: transparent; }")
                                 .arg(farbName(v.farbe)));
        const quint32 farbe = v.farbe;
        QObject::connect(knopf, &QPushButton::clicked, dialog, [=] { schliessen(StempelErgebnis{farbe, mitZusatz(text)}); });
        vorgabeFluss->addWidget(knopf);
    }
    spalte->addWidget(vorgabeReihe);

    // 2. Own image stamps.
    if (!bildStempel.isEmpty()) {
        auto* ueberschrift = new QLabel(sprache::tr("Eigene Bildstempel"));
        ueberschrift->setStyleSheet(QStringLiteral("font-weight: bold;"));
        spalte->addWidget(ueberschrift);
        auto* bildReihe = new QWidget;
        auto* bildFluss = new FlussLayout(bildReihe, 8, 8);
        for (int i = 0; i < bildStempel.size(); ++i) {
            // A copy, because the handlers below run after this function has returned, when the
            // caller's list may be gone.
            const BildStempel stempel = bildStempel[i];
            auto* kasten = new QFrame;
            // The number is the position on opening; removing a card does not renumber the others.
            kasten->setObjectName(QStringLiteral("bildstempel_%1").arg(i));
            kasten->setFrameShape(QFrame::StyledPanel);
            kasten->setFixedWidth(120);
            auto* kl = new QVBoxLayout(kasten);
            kl->setContentsMargins(4, 4, 4, 4);
            auto* kopf = new QHBoxLayout;
            kopf->addStretch();
            auto* weg = new QToolButton;
            weg->setObjectName(QStringLiteral("bildstempel_entfernen_%1").arg(i));
            weg->setText(QStringLiteral("×"));
            weg->setToolTip(sprache::tr("Stempel entfernen"));
            weg->setAutoRaise(true);
            kopf->addWidget(weg);
            kl->addLayout(kopf);
            auto* bild = new QPushButton;
            bild->setObjectName(QStringLiteral("bildstempel_%1_waehlen").arg(i));
            bild->setFlat(true);
            // An image that can't be decoded leaves the button without an icon, but the stamp can
            // still be chosen or removed.
            const QImage png = QImage::fromData(stempel.png, "PNG");
            if (!png.isNull()) {
                // Fits the picture into 100 by 60 without distortion: 1000 by 300 becomes 100 by
                // 30, and 400 by 400 becomes 60 by 60.
                bild->setIcon(QPixmap::fromImage(png.scaled(100, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                bild->setIconSize(QSize(100, 60));
            }
            kl->addWidget(bild);
            auto* name = new QLabel;
            // Keeps a name containing markup characters from being read as rich text.
            name->setTextFormat(Qt::PlainText);
            // The card is 120 wide with margins of 4 on both sides, which leaves at most 112; the
            // name is cut at 108 and shown whole in the tooltip.
            name->setText(name->fontMetrics().elidedText(stempel.name, Qt::ElideRight, 108));
            name->setToolTip(stempel.name);
            kl->addWidget(name);
            QObject::connect(bild, &QPushButton::clicked, dialog, [=] {
                // Closes with an empty result first, so the promise is already fulfilled when
                // waehlen runs.
                schliessen(std::nullopt);
                if (waehlen)
                    waehlen(stempel);
            });
            QObject::connect(weg, &QToolButton::clicked, dialog, [=] {
                // Prevents a second removal of the same stamp while the first is still running.
                weg->setEnabled(false);
                QPointer<QFrame> k(kasten);
                // Without a callback a finished future stands in, so the card goes through the
                // same steps below.
                QFuture<void> f = entfernen ? entfernen(stempel) : zukunft::fertig();
                // The dialog may be closed before the removal ends. The button is a child of the
                // card, so testing the card's guarded pointer covers both.
                zukunft::wennFertig(kasten, f, [k, weg](QFuture<void> fertig) {
                    if (!k)
                        return;
                    // A stamp the store kept (its file could not be
                    // written) stays in the dialog, to be removed again.
                    try {
                        // Does not block, as the future is already finished; it is called because
                        // it rethrows an exception stored in the future.
                        fertig.waitForFinished();
                    } catch (...) {
                        weg->setEnabled(true);
                        return;
                    }
                    k->deleteLater();
                });
            });
            bildFluss->addWidget(kasten);
        }
        spalte->addWidget(bildReihe);
    }

    // 3. Date option, 4. divider.
    spalte->addWidget(datum);
    auto* linie = new QFrame;
    linie->setFrameShape(QFrame::HLine);
    spalte->addWidget(linie);

    // 5. Own text stamp and its colour.
    auto* eigenZeile = new QHBoxLayout;
    eigenZeile->addWidget(new QLabel(sprache::tr("Eigener Stempel")));
    auto* eigen = new GrossEingabe(inhalt);
    eigen->setObjectName(QStringLiteral("stempel_eigen"));
    eigenZeile->addWidget(eigen, 1);
    // Shared between the colour buttons, which write it, and eigenNehmen, which reads it on the
    // click.
    auto gewaehlt = std::make_shared<quint32>(eigeneFarben[0]);
    QList<QToolButton*> farbKnoepfe;
    for (quint32 farbe : eigeneFarben) {
        auto* k = new QToolButton;
        // Cuts off the "#", giving names such as "stempel_farbe_c62828".
        k->setObjectName(QStringLiteral("stempel_farbe_") + farbName(farbe).mid(1));
        k->setToolTip(sprache::tr("Farbe"));
        k->setCheckable(true);
        k->setChecked(farbe == *gewaehlt);
        // Exclusive among siblings, so the colour buttons must keep the same parent, which they
        // get when the row is added to the column.
        k->setAutoExclusive(true);
        k->setFixedSize(24, 24);
        k->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 2px solid transparent; border-radius: 12px; }"
                                        " QToolButton:checked { border: 3px solid palette(text); }")
                             .arg(farbName(farbe)));
        QObject::connect(k, &QToolButton::clicked, dialog, [gewaehlt, farbe] { *gewaehlt = farbe; });
        eigenZeile->addWidget(k);
    }
    spalte->addLayout(eigenZeile);
    spalte->addStretch();

    auto* flaeche = new QScrollArea;
    flaeche->setWidgetResizable(true);
    flaeche->setFrameShape(QFrame::NoFrame);
    flaeche->setWidget(inhalt);

    auto* knoepfe = new QDialogButtonBox;
    auto* abbrechen = knoepfe->addButton(sprache::tr("Abbrechen"), QDialogButtonBox::RejectRole);
    abbrechen->setObjectName(QStringLiteral("stempel_abbrechen"));
    auto* nehmen = knoepfe->addButton(sprache::tr("Eigenen Stempel nehmen"), QDialogButtonBox::ActionRole);
    nehmen->setObjectName(QStringLiteral("stempel_eigen_ok"));
    // Stops Return from pressing this button as the dialog's default; the text field has its own
    // connection for Return.
    nehmen->setAutoDefault(false);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    // Blank text does nothing and leaves the dialog open. Upper-casing again covers text that was
    // set by code, which textEdited does not report.
    auto eigenNehmen = [=] {
        const QString t = eigen->text().trimmed();
        if (t.isEmpty())
            return;
        schliessen(StempelErgebnis{*gewaehlt, mitZusatz(t.toUpper())});
    };
    QObject::connect(nehmen, &QPushButton::clicked, dialog, eigenNehmen);
    QObject::connect(eigen, &QLineEdit::returnPressed, dialog, eigenNehmen);

    auto* rahmen = new QVBoxLayout(dialog);
    rahmen->addWidget(new Freigeben({}, flaeche));
    rahmen->addWidget(knoepfe);
    dialog->resize(620, 440);

    // Runs for accepting, cancelling and closing the window alike, so this is the one place where
    // the promise gets its result.
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, ergebnis](int) {
        versprechen->addResult(*ergebnis);
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

// Takes both variants as ready PNG data, so the check box only switches between them. The result
// holds the name and the choice, not the picture.
QFuture<std::optional<NeuerStempel>> neuerStempelDialog(QWidget* kontext, const QByteArray& durchsichtig,
                                                        const QByteArray& schlicht) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("neuer_stempel_dialog"),
                                              sprache::tr("Neuer Stempel aus Seite"), QString(), 380);
    // Relies on neuerDialog giving the dialog a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* vorschau = new QLabel(dialog);
    vorschau->setObjectName(QStringLiteral("stempel_vorschau"));
    vorschau->setAlignment(Qt::AlignCenter);
    vorschau->setFixedHeight(160);
    vorschau->setAutoFillBackground(true);
    QPalette grund = vorschau->palette();
    // The tint shows through transparent parts of the picture, which tells them apart from white
    // paper.
    grund.setColor(QPalette::Window, QColor::fromRgba(0xFFE8EEF4));
    vorschau->setPalette(grund);
    layout->addWidget(vorschau);
    layout->addWidget(new QLabel(sprache::tr("Name"), dialog));
    auto* name = new QLineEdit(sprache::tr("Stempel"), dialog);
    name->setObjectName(QStringLiteral("stempel_name"));
    layout->addWidget(name);
    auto* weiss = new QCheckBox(sprache::tr("Weißes Papier durchsichtig"), dialog);
    weiss->setObjectName(QStringLiteral("stempel_durchsichtig"));
    weiss->setChecked(true);
    layout->addWidget(weiss);
    // The preview shows the variant the check box picks.
    const auto zeigen = [vorschau, weiss, durchsichtig, schlicht] {
        QPixmap bild;
        // Data that can't be decoded leaves the pixmap null, and the preview is then emptied.
        bild.loadFromData(weiss->isChecked() ? durchsichtig : schlicht, "PNG");
        vorschau->setPixmap(bild.isNull() ? QPixmap()
                                          : bild.scaled(QSize(348, 152), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    };
    // Called once by hand, since toggled reports changes only and the box was checked before the
    // connection.
    zeigen();
    QObject::connect(weiss, &QCheckBox::toggled, dialog, zeigen);
    dialog_bau::knoepfe(dialog, QStringLiteral("stempel_anlegen"), sprache::tr("Anlegen"));
    name->setFocus();
    // With the suggested name selected, typing replaces it at once.
    name->selectAll();
    // Reads the fields when called, so the dialog's widgets must still exist then. A name of
    // blanks only falls back to the translated "Stempel".
    return dialog_bau::oeffnen<NeuerStempel>(dialog, [name, weiss] {
        const QString n = name->text().trimmed();
        return NeuerStempel{n.isEmpty() ? sprache::tr("Stempel") : n, weiss->isChecked()};
    });
}

}  // namespace velmor::stempel_dialog
