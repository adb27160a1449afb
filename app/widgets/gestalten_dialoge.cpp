/*
 * Builds the dialogs that ask how pages should change in look and hands the answer back through a
 * future; the document itself is not touched here. The grey question goes through
 * frage_dialog::fragen and adds its checkbox by callback. The other two share one path:
 * neuerDialog, rows in a scroll area, knoepfe, then oeffnen with a function that gathers the
 * result. The preset and font target lists supply both the visible choices and the index or key
 * that is returned.
 */
#include "widgets/gestalten_dialoge.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"
#include "widgets/frage_dialog.h"

#include <QButtonGroup>
#include <QColor>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace velmor::gestalten_dialoge {

namespace {

// The rows of a dialog that scroll when the window is too low: the
// layout of the area's inner widget.
QVBoxLayout* rollListe(QScrollArea* flaeche) {
    // Fits the inner widget to the area, so the rows use the full width.
    flaeche->setWidgetResizable(true);
    flaeche->setFrameShape(QFrame::NoFrame);
    auto* innen = new QWidget(flaeche);
    auto* liste = new QVBoxLayout(innen);
    liste->setContentsMargins(0, 0, 0, 0);
    // The layout has to be on the inner widget before this call, as Qt does not show a widget
    // whose layout comes later. From here on the area owns the widget.
    flaeche->setWidget(innen);
    return liste;
}

}  // namespace

// The position in this list is the radio button's id and comes back as EinfaerbenWahl::vorgabe, so
// reordering changes what an answer means. Names stay German here and are translated when a row is
// built, because the static list is made only once.
const QList<FarbVorgabe>& farbVorgaben() {
    static const QList<FarbVorgabe> v = {
        {"Weiß auf Schwarz", 0xFFFFFFFF, 0xFF000000},
        {"Gelb auf Schwarz", 0xFFFFEB3B, 0xFF000000},
        {"Grün auf Schwarz", 0xFF7CFC00, 0xFF000000},
        {"Schwarz auf Sepia", 0xFF3B2F1E, 0xFFF4ECD8},
        {"Dunkelblau auf Hellgrau", 0xFF0D2A6B, 0xFFE8E8E8},
        {"Schwarz auf Weiß (bunte Farben entfernen)", 0xFF000000, 0xFFFFFFFF},
    };
    return v;
}

// "eigene" has to stay first: the embed button in schriftenDialog selects it by its place in the
// drop-down.
const QList<SchriftZiel>& schriftZiele() {
    static const QList<SchriftZiel> z = {
        {"eigene", "Gleiche Schrift vom System (einbetten)"},
        {"arial", "Arial (eingebettet)"},
        {"timesnewroman", "Times New Roman (eingebettet)"},
        {"couriernew", "Courier New (eingebettet)"},
        {"calibri", "Calibri (eingebettet)"},
        {"helvetica", "Helvetica (Standardschrift, nicht eingebettet)"},
        {"times", "Times (Standardschrift, nicht eingebettet)"},
        {"courier", "Courier (Standardschrift, nicht eingebettet)"},
    };
    return z;
}

QFuture<std::optional<bool>> graustufenDialog(QWidget* kontext, bool markiert) {
    // The checkbox is made only when `inhalt` runs, so callback and continuation share this
    // holder. The QPointer turns null once the checkbox is destroyed.
    auto box = std::make_shared<QPointer<QCheckBox>>();
    frage_dialog::Frage f{
        .titel = sprache::tr("In Graustufen umwandeln"),
        .text = sprache::tr("Text, Linien und Bilder werden grau, z. B. für den Schwarzweißdruck. Bilder mit "
                            "Transparenz bleiben farbig."),
        .bestaetigen = markiert ? sprache::tr("Markierte Seiten umwandeln") : sprache::tr("Alle Seiten umwandeln"),
        .schluessel = QStringLiteral("grau_ok"),
        .name = QStringLiteral("grau_frage"),
    };
    f.inhalt = [box](QDialog* dialog, QVBoxLayout* layout) {
        auto* b = new QCheckBox(sprache::tr("Auch eigene Kommentare"), dialog);
        b->setObjectName(QStringLiteral("grau_kommentare"));
        b->setChecked(true);
        layout->addWidget(b);
        *box = b;
    };
    // None means cancelled, while a contained false means confirmed with the box cleared; callers
    // have to test for a value first.
    return frage_dialog::fragen(kontext, f).then([box](bool ja) -> std::optional<bool> {
        if (!ja)
            return std::nullopt;
        // Without a checkbox the answer is true, the state it starts in.
        return *box ? (*box)->isChecked() : true;
    });
}

QFuture<std::optional<EinfaerbenWahl>> einfaerbenDialog(QWidget* kontext, bool markiert) {
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("einfaerben_dialog"), sprache::tr("Seiten neu einfärben"),
        sprache::tr("Dunkles wird zur Textfarbe, Helles zur Hintergrundfarbe. Rückgängig machbar."), 460);
    // The cast is unchecked and relies on neuerDialog installing a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* flaeche = new QScrollArea(dialog);
    QVBoxLayout* liste = rollListe(flaeche);
    QWidget* innen = flaeche->widget();
    // Each radio button sits in its own row widget, and Qt makes buttons exclusive by themselves
    // only among siblings. The group joins them across the rows.
    auto* gruppe = new QButtonGroup(dialog);
    for (int i = 0; i < farbVorgaben().size(); ++i) {
        const FarbVorgabe& v = farbVorgaben()[i];
        auto* zeile = new QWidget(innen);
        auto* reihe = new QHBoxLayout(zeile);
        reihe->setContentsMargins(0, 0, 0, 0);
        auto* wahl = new QRadioButton(sprache::tr(v.name), zeile);
        wahl->setObjectName(QStringLiteral("einfaerben_%1").arg(i));
        wahl->setChecked(i == 0);
        gruppe->addButton(wahl, i);
        auto* probe = new QLabel(QStringLiteral("Abc"), zeile);
        probe->setFixedSize(56, 28);
        probe->setAlignment(Qt::AlignCenter);
        // name() gives #rrggbb without alpha: the sepia preset, 0xFF3B2F1E on 0xFFF4ECD8, becomes
        // background:#f4ecd8 and color:#3b2f1e.
        probe->setStyleSheet(QStringLiteral("background:%1; color:%2; border:1px solid grey; font-weight:bold;")
                                 .arg(QColor::fromRgba(v.hintergrund).name(), QColor::fromRgba(v.text).name()));
        reihe->addWidget(wahl, 1);
        reihe->addWidget(probe);
        liste->addWidget(zeile);
    }
    layout->addWidget(flaeche, 1);
    auto* bilder = new QCheckBox(sprache::tr("Auch Bilder und Scans"), dialog);
    bilder->setObjectName(QStringLiteral("einfaerben_bilder"));
    auto* kommentare = new QCheckBox(sprache::tr("Auch eigene Kommentare"), dialog);
    kommentare->setObjectName(QStringLiteral("einfaerben_kommentare"));
    layout->addWidget(bilder);
    layout->addWidget(kommentare);
    dialog_bau::knoepfe(dialog, QStringLiteral("einfaerben_ok"),
                        markiert ? sprache::tr("Markierte Seiten einfärben") : sprache::tr("Alle Seiten einfärben"));
    return dialog_bau::oeffnen<EinfaerbenWahl>(dialog, [gruppe, bilder, kommentare] {
        // checkedId() is -1 when nothing is checked; max turns that into 0, the first preset. The
        // captured controls belong to the dialog, so this has to run while it exists.
        return EinfaerbenWahl{std::max(0, gruppe->checkedId()), bilder->isChecked(), kommentare->isChecked()};
    });
}

QFuture<std::optional<QMap<QString, QString>>> schriftenDialog(QWidget* kontext,
                                                               const QList<SchriftEintrag>& schriften) {
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("schriften_dialog"), sprache::tr("Schriften ersetzen und einbetten"),
        sprache::tr("Text wird an gleicher Stelle mit der neuen Schrift gesetzt. Abstände innerhalb einer Zeile "
                    "können sich ändern. Rückgängig machbar."),
        560);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    // Font name to target key, holding only rows with a target. The slots below and the result
    // function share it.
    auto wahl = std::make_shared<QMap<QString, QString>>();
    QList<QComboBox*> felder;
    QList<QWidget*> zeilen;
    bool nichtEingebettet = false;
    for (const SchriftEintrag& s : schriften)
        nichtEingebettet = nichtEingebettet || !s.eingebettet;
    QPushButton* einbetten = nullptr;
    if (nichtEingebettet) {
        einbetten = new QPushButton(QStringLiteral("✓ ") + sprache::tr("Alle nicht eingebetteten einbetten"), dialog);
        einbetten->setObjectName(QStringLiteral("schriften_einbetten"));
        einbetten->setAutoDefault(false);
        layout->addWidget(einbetten, 0, Qt::AlignLeft);
    }
    auto* flaeche = new QScrollArea(dialog);
    QVBoxLayout* liste = rollListe(flaeche);
    QWidget* innen = flaeche->widget();
    for (const SchriftEintrag& s : schriften) {
        auto* zeile = new QWidget(innen);
        auto* reihe = new QHBoxLayout(zeile);
        reihe->setContentsMargins(0, 2, 0, 2);
        auto* text = new QLabel(zeile);
        text->setTextFormat(Qt::PlainText);
        text->setText(s.name + QLatin1Char('\n') +
                      (s.eingebettet ? sprache::tr("eingebettet") : sprache::tr("nicht eingebettet")) +
                      QStringLiteral(" · ") + sprache::tr("{0} Textobjekte", {s.anzahl}) + QStringLiteral(" · ") +
                      sprache::tr("Seiten {0}", {seitenKurz(s.seiten)}));
        auto* ziel = new QComboBox(zeile);
        ziel->setObjectName(QStringLiteral("schrift_") + s.name);
        // Carries no data, so choosing it yields an empty key, which the slot below takes as no
        // replacement.
        ziel->addItem(sprache::tr("unverändert"));
        for (const SchriftZiel& z : schriftZiele())
            ziel->addItem(sprache::tr(z.titel), QString::fromLatin1(z.schluessel));
        reihe->addWidget(text, 1);
        reihe->addWidget(ziel);
        liste->addWidget(zeile);
        // One element per font, in order, so index i means the same font here, in `zeilen` and in
        // `schriften`.
        felder.append(ziel);
        zeilen.append(zeile);
    }
    liste->addStretch(1);
    // Up to six fonts show before the list scrolls: the scroll area's own
    // size left room for two.
    int hoehe = 0;
    // Spacing counts between rows only: three rows of 40 with a spacing of 6 give 40 + 46 + 46 =
    // 132.
    for (qsizetype i = 0; i < std::min<qsizetype>(zeilen.size(), 6); ++i)
        hoehe += zeilen[i]->sizeHint().height() + (i > 0 ? liste->spacing() : 0);
    flaeche->setMinimumHeight(hoehe);
    layout->addWidget(flaeche, 1);
    dialog_bau::knoepfe(dialog, QStringLiteral("schriften_ok"), sprache::tr("Ersetzen"));
    // Has to follow knoepfe, which makes the button; the pointer is used unchecked.
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("schriften_ok"));
    ok->setEnabled(false);
    for (int i = 0; i < felder.size(); ++i) {
        QComboBox* ziel = felder[i];
        // Connected after the drop-downs are filled, so the first item becoming current triggers
        // nothing. Later changes, by hand or by the embed button, update the map and the
        // confirming button.
        QObject::connect(ziel, &QComboBox::currentIndexChanged, dialog, [wahl, ziel, ok, name = schriften[i].name] {
            const QString schluessel = ziel->currentData().toString();
            if (schluessel.isEmpty())
                wahl->remove(name);
            else
                wahl->insert(name, schluessel);
            ok->setEnabled(!wahl->isEmpty());
        });
    }
    // The lists are captured by value because the caller's `schriften` may be gone by the time of
    // the click. Index 1 is "eigene", after "unverändert" at 0. Fonts that are not embedded lose
    // another target chosen before; embedded ones keep theirs.
    if (einbetten)
        QObject::connect(einbetten, &QPushButton::clicked, dialog, [felder, schriften] {
            for (int i = 0; i < felder.size(); ++i)
                if (!schriften[i].eingebettet)
                    felder[i]->setCurrentIndex(1);
        });
    return dialog_bau::oeffnen<QMap<QString, QString>>(dialog, [wahl] { return *wahl; });
}

QString seitenKurz(const QList<int>& seiten) {
    QStringList teile;
    // For 4, 5, 9 the inner loop moves j from 0 to 1, giving "4-5"; i continues at 2 and "9"
    // stands alone. An empty list gives an empty string.
    for (qsizetype i = 0; i < seiten.size();) {
        qsizetype j = i;
        while (j + 1 < seiten.size() && seiten[j + 1] == seiten[j] + 1)
            ++j;
        teile.append(j == i ? QString::number(seiten[i])
                            : QString::number(seiten[i]) + QLatin1Char('-') + QString::number(seiten[j]));
        i = j + 1;
    }
    // Counts parts, not pages: 1, 3, 5, 7, 9, 11, 13 becomes "1, 3, 5, 7, 9, 11 …", while 1 to 500
    // stays "1-500".
    if (teile.size() > 6)
        return teile.first(6).join(QStringLiteral(", ")) + QStringLiteral(" …");
    return teile.join(QStringLiteral(", "));
}

}  // namespace velmor::gestalten_dialoge
