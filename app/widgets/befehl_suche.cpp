/*
 * Finds commands by typed words and runs the chosen one. Titles and query pass through the same
 * normalisation, then the filter keeps the commands that contain all words and ranks them by how
 * closely the title fits. The dialog holds the active commands, filters them again on each change
 * of the text and rebuilds its rows from the hits. A click or Enter stores a choice and closes the
 * dialog; its action starts during the dialog's destruction, and the returned future finishes
 * after that.
 */
#include "widgets/befehl_suche.h"

#include "l10n/sprache.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPromise>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace velmor::befehl_suche {

// Brings text to a comparable form: lower case, umlauts spelled out and certain punctuation turned
// into spaces. "Größe" and "groesse" both become "groesse". Runs of spaces can remain, so callers
// that compare phrases must split and join again.
QString _normal(const QString& text) {
    QString s = text.toLower();
    s.replace(QChar(0x00E4), QStringLiteral("ae"));
    s.replace(QChar(0x00F6), QStringLiteral("oe"));
    s.replace(QChar(0x00FC), QStringLiteral("ue"));
    s.replace(QChar(0x00DF), QStringLiteral("ss"));
    for (QChar& c : s)
        if (c == QChar(0x2026) || c == u'(' || c == u')' || c == u'.' || c == u',' || c == u'/' || c == u'+' ||
            c == u'-')
            c = u' ';
    return s;
}

QList<Befehl> befehleFiltern(const QList<Befehl>& befehle, const QString& anfrage) {
    const QStringList woerter = _normal(anfrage).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // An empty query, or one of punctuation such as "...", leaves no words and returns the whole
    // list in its given order.
    if (woerter.isEmpty())
        return befehle;
    // The words as one phrase, compared with the title's words joined by
    // single spaces: "PDF/A" stands as written in "Als PDF/A speichern", but
    // only scattered in "Alle … PDFs per Mail".
    const QString wortfolge = woerter.join(u' ');
    QList<std::pair<int, Befehl>> treffer;
    for (const Befehl& b : befehle) {
        // Hint and group count for the match as well, so a command can be found by words missing
        // from its title. The spaces between the parts keep a word from matching across a
        // boundary.
        const QString text = _normal(b.titel + u' ' + b.hinweis.value_or(QString()) + u' ' + b.gruppe);
        if (!std::all_of(woerter.cbegin(), woerter.cend(), [&](const QString& w) { return text.contains(w); }))
            continue;
        // Collapses the runs of spaces left by the normalisation. Without this a title with " … "
        // in it would hold three spaces and miss a phrase joined by one.
        const QString titel =
            _normal(b.titel).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(u' ');
        // Lower is better; 4 remains for commands that match only with the help of hint or group.
        // "PDF/A" becomes the phrase "pdf a": "Als PDF/A speichern" contains it and gets 1, while
        // "Alle … PDFs per Mail" has both words apart and gets 3. "seiten drehen" gives "Seiten
        // links drehen" a 2, as the title starts with the first word.
        int rang = 4;
        if (titel.startsWith(wortfolge))
            rang = 0;
        else if (titel.contains(wortfolge))
            rang = 1;
        else if (titel.startsWith(woerter.first()))
            rang = 2;
        else if (std::all_of(woerter.cbegin(), woerter.cend(), [&](const QString& w) { return titel.contains(w); }))
            rang = 3;
        treffer.append({rang, b});
    }
    // Stable, so that commands of equal rank keep the order in which the caller listed them.
    std::stable_sort(treffer.begin(), treffer.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Befehl> ergebnis;
    ergebnis.reserve(treffer.size());
    for (auto& [rang, b] : treffer)
        ergebnis.append(std::move(b));
    return ergebnis;
}

namespace {

// One result row: a click chooses its command.
class Zeile : public QFrame {
public:
    // The row keeps the callback but no reference to the command; what it shows is copied into its
    // labels.
    Zeile(const Befehl& b, bool gewaehlt, std::function<void()> waehlen, QWidget* parent)
        : QFrame(parent), _waehlen(std::move(waehlen)) {
        setObjectName(QStringLiteral("befehl_") + b.id);
        setCursor(Qt::PointingHandCursor);
        // The palette's Window colour set below is painted only with this switched on.
        setAutoFillBackground(gewaehlt);
        if (gewaehlt) {
            QPalette p = palette();
            // A tint, so that both lines stay readable in light and dark themes.
            QColor farbe = p.color(QPalette::Highlight);
            farbe.setAlpha(56);
            p.setColor(QPalette::Window, farbe);
            setPalette(p);
        }
        setProperty("gewaehlt", gewaehlt);
        auto* zeile = new QHBoxLayout(this);
        zeile->setContentsMargins(12, 6, 12, 6);
        zeile->setSpacing(12);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(b.icon.pixmap(20, 20));
        symbol->setFixedSize(20, 20);
        zeile->addWidget(symbol);
        auto* texte = new QVBoxLayout;
        texte->setSpacing(0);
        auto* titel = new QLabel(b.titel, this);
        titel->setObjectName(QStringLiteral("befehl_titel"));
        QString zweite = b.gruppe;
        if (b.hinweis)
            zweite += QStringLiteral("  \u00B7  ") + *b.hinweis;
        auto* unter = new QLabel(this);
        unter->setObjectName(QStringLiteral("befehl_zweite_zeile"));
        // The label shows a shortened text, so the whole second line is kept as a property and as
        // the tooltip.
        unter->setProperty("volltext", zweite);
        unter->setToolTip(zweite);
        QFont klein = unter->font();
        klein.setPointSizeF(klein.pointSizeF() * 0.85);
        unter->setFont(klein);
        // Measured after the smaller font is set; with the metrics of the larger one the text
        // would be cut too early. Beyond 420 pixels it ends in an ellipsis.
        unter->setText(unter->fontMetrics().elidedText(zweite, Qt::ElideRight, 420));
        unter->setForegroundRole(QPalette::PlaceholderText);
        texte->addWidget(titel);
        texte->addWidget(unter);
        zeile->addLayout(texte, 1);
        if (b.kuerzel) {
            auto* kuerzel = new QLabel(*b.kuerzel, this);
            kuerzel->setFont(klein);
            zeile->addWidget(kuerzel);
        }
    }

protected:
    // Chooses on release, and only inside the row, so a press can be called off by dragging the
    // pointer away.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            _waehlen();
    }

private:
    std::function<void()> _waehlen;
};

class BefehlDialog : public QDialog {
public:
    // The list is taken by value: the loop works on its own copy, and moving commands out leaves
    // the caller's list intact. Inactive commands are dropped here and can never be found.
    BefehlDialog(QWidget* parent, QList<Befehl> befehle) : QDialog(parent) {
        for (Befehl& b : befehle)
            if (b.aktiv)
                _aktive.append(std::move(b));
        setObjectName(QStringLiteral("befehl_dialog"));
        setWindowTitle(sprache::tr("Befehl suchen"));
        setAttribute(Qt::WA_DeleteOnClose);
        auto* spalte = new QVBoxLayout(this);
        spalte->setContentsMargins(8, 8, 8, 8);
        _feld = new QLineEdit(this);
        _feld->setObjectName(QStringLiteral("befehl_suchfeld"));
        _feld->setPlaceholderText(sprache::tr("Befehl suchen, z. B. drehen, Wasserzeichen"));
        _feld->setClearButtonEnabled(true);
        spalte->addWidget(_feld);
        _bereich = new QScrollArea(this);
        _bereich->setWidgetResizable(true);
        _bereich->setFrameShape(QFrame::NoFrame);
        spalte->addWidget(_bereich, 1);
        connect(_feld, &QLineEdit::textChanged, this, [this] { _aufbauen(); });
        connect(_feld, &QLineEdit::returnPressed, this, [this] {
            if (!_treffer.isEmpty())
                _waehlen(_treffer.first());
        });
        // Fills the list for the empty field. It reads `_feld` and `_bereich`, so both must exist
        // by now.
        _aufbauen();
        const QWidget* fenster = parent ? parent->window() : nullptr;
        const QSize fensterGroesse = fenster ? fenster->size() : QSize(800, 600);
        // At most 520 by 480, and 32 pixels less than the window where that is smaller: a window
        // 400 wide gives 368. Without a window, 800 by 600 is assumed.
        resize(std::min(520, fensterGroesse.width() - 32), std::min(480, fensterGroesse.height() - 32));
        if (fenster) {
            // Centred, in the upper part of the window.
            const QPoint ecke = fenster->mapToGlobal(QPoint(0, 0));
            // A fifth of the free height goes above the dialog. In a window of 1000 by 800 a
            // dialog of 520 by 480 leaves 320 free and sits 64 down and 240 across. The lower
            // bound of 0 keeps a dialog taller than the window from starting above it.
            const int frei = std::max(0, fensterGroesse.height() - height());
            move(ecke.x() + (fensterGroesse.width() - width()) / 2, ecke.y() + int(frei * 0.2));
        }
        _feld->setFocus();
    }

    std::optional<Befehl> gewaehlt;

private:
    // Builds a fresh content widget on each call. setWidget() at the end deletes the previous one
    // with its rows, so no pointer to a row may be kept.
    void _aufbauen() {
        _treffer = befehleFiltern(_aktive, _feld->text());
        auto* inhalt = new QWidget;
        auto* liste = new QVBoxLayout(inhalt);
        liste->setContentsMargins(0, 0, 0, 0);
        liste->setSpacing(0);
        if (_treffer.isEmpty()) {
            auto* leer = new QLabel(sprache::tr("Kein Befehl gefunden"), inhalt);
            leer->setObjectName(QStringLiteral("befehl_leer"));
            leer->setContentsMargins(24, 24, 24, 24);
            liste->addWidget(leer);
        }
        for (int i = 0; i < _treffer.size(); ++i) {
            const Befehl b = _treffer[i];
            // The first row is tinted once something is typed, as it is the one Enter takes. The
            // lambda holds its own copy of the command, independent of later changes to
            // `_treffer`.
            liste->addWidget(new Zeile(b, i == 0 && !_feld->text().isEmpty(), [this, b] { _waehlen(b); }, inhalt));
        }
        liste->addStretch(1);
        _bereich->setWidget(inhalt);
    }
    // The first choice counts; a second click or Enter while the dialog closes is ignored. The
    // choice must be stored before accept(), because the finished handler reads it.
    void _waehlen(const Befehl& b) {
        if (gewaehlt)
            return;
        gewaehlt = b;
        accept();
    }

    QList<Befehl> _aktive;
    QList<Befehl> _treffer;
    QLineEdit* _feld = nullptr;
    QScrollArea* _bereich = nullptr;
};

}  // namespace

QFuture<void> befehlSuchen(QWidget* kontext, const QList<Befehl>& befehle) {
    auto* dialog = new BefehlDialog(kontext ? kontext->window() : nullptr, befehle);
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    // Carries the choice beyond the dialog's life: when destroyed() is emitted, the BefehlDialog
    // part with its `gewaehlt` is already gone, so finished() copies it out beforehand.
    auto wahl = std::make_shared<std::optional<Befehl>>();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, wahl] { *wahl = dialog->gewaehlt; });
    // The action starts once the dialog is gone, so that it may open a
    // dialog of its own over the window.
    QObject::connect(dialog, &QObject::destroyed, [versprechen, wahl] {
        // After a cancelled search `wahl` is empty and no action runs, but the promise finishes
        // all the same. With a choice, it finishes once the action has returned.
        if (*wahl && (*wahl)->aktion)
            (*wahl)->aktion();
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

}  // namespace velmor::befehl_suche
