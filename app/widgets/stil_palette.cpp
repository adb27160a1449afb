/*
 * Offers the stored comment styles as rows of a pop-up menu on a tool button, where a style can be
 * applied, saved or deleted. The style list in the settings is the single source: saving and
 * deleting each build a new list, assign it and write the settings, and the menu is filled from
 * that list again when it opens. Applying hands the style to the callback from the constructor,
 * while saving reads the tool state directly. The name for a new style comes from a dialog that
 * does not block, so the result arrives later through a signal.
 */
#include "widgets/stil_palette.h"

#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/meldungsleiste.h"
#include "widgets/werkzeug_symbole.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

namespace velmor {

namespace {


// One stored style in the menu: swatch, name and a delete button at the
// end. A click on the row applies the style; the button deletes it.
class StilZeile : public QWidget {
public:
    // The tool button handles its own clicks, so deleting does not also apply the style; the
    // labels let a click pass through to the row. `aktion` holds this row as its default widget
    // and deletes it, so the plain pointer back to it stays valid.
    StilZeile(QWidgetAction* aktion, const KommentarStil& stil, std::function<void()> loeschen)
        : _aktion(aktion) {
        auto* zeile = new QHBoxLayout(this);
        zeile->setContentsMargins(10, 4, 4, 4);
        auto* bild = new QLabel(this);
        bild->setPixmap(StilPalette::muster(stil).pixmap(QSize(22, 22)));
        auto* name = new QLabel(stil.name, this);
        auto* weg = new QToolButton(this);
        weg->setObjectName(QStringLiteral("stil_loeschen_") + stil.name);
        weg->setAutoRaise(true);
        weg->setIcon(werkzeug_symbole::icon(QStringLiteral("loeschen"), theme::aktuell().text));
        weg->setToolTip(sprache::tr(QStringLiteral("Stil löschen")));
        connect(weg, &QToolButton::clicked, this, [l = std::move(loeschen)] { l(); });
        zeile->addWidget(bild);
        zeile->addWidget(name, 1);
        zeile->addWidget(weg);
        setMouseTracking(true);
    }

protected:
    // Acts on release and only while the pointer is still over the row, so a press can be taken
    // back by dragging away. Triggering the action leaves the applying to the connection made in
    // _menueFuellen.
    void mouseReleaseEvent(QMouseEvent* ereignis) override {
        if (ereignis->button() == Qt::LeftButton && rect().contains(ereignis->position().toPoint()))
            _aktion->trigger();
    }
    // The highlight colour is read on each entry, so it follows a change of theme. Leaving only
    // switches the filling off; the palette entry can stay because nothing paints it then.
    void enterEvent(QEnterEvent*) override {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, theme::aktuell().flaecheHoeher);
        setPalette(p);
    }
    void leaveEvent(QEvent*) override { setAutoFillBackground(false); }

private:
    QWidgetAction* _aktion;
};

}  // namespace

StilPalette::StilPalette(AnmerkungsSteuerung* steuerung, StilRueckruf stil, Einstellungen* einstellungen,
                         QWidget* parent)
    : QToolButton(parent),
      _steuerung(steuerung),
      _stil(std::move(stil)),
      _einstellungen(einstellungen ? einstellungen : &Einstellungen::instanz()) {
    setObjectName(QStringLiteral("stil_palette"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setIconSize(QSize(22, 22));
    _menue = new QMenu(this);
    _menue->setObjectName(QStringLiteral("stil_palette_menue"));
    setMenu(_menue);
    // The list is read each time the menu opens, so a style saved in
    // another tab is there too.
    connect(_menue, &QMenu::aboutToShow, this, &StilPalette::_menueFuellen);
    _texteSetzen();
    // Filled here as well, so the items already exist before the menu is opened for the first
    // time.
    _menueFuellen();
}

// Limits first and then cuts to whole pixels: 0.4 gives 1, 2.9 gives 2 and 12 gives 5.
int StilPalette::randBreite(double breite) { return static_cast<int>(std::clamp(breite, 1.0, 5.0)); }

QIcon StilPalette::muster(const KommentarStil& stil) {
    QColor farbe = QColor::fromRgba(static_cast<quint32>(stil.farbe));
    // The opacity replaces the alpha bits stored in the colour: 0xFFFF0000 with 0.5 becomes a
    // half-transparent red.
    farbe.setAlphaF(std::clamp(stil.deckkraft, 0.0, 1.0));
    return werkzeug_symbole::gemalt(22, [&](QPainter& p) {
        const qreal rand = randBreite(stil.breite);
        p.setPen(QPen(farbe, rand));
        p.setBrush(stil.gefuellt ? QBrush(farbe) : Qt::NoBrush);
        // The pen is centred on the outline, so the rectangle is inset by half its width. With a
        // border of 3 it runs from 1.5 to 20.5 and the stroke ends exactly at 0 and 22.
        p.drawRoundedRect(QRectF(rand / 2, rand / 2, 22 - rand, 22 - rand), 4, 4);
    });
}

void StilPalette::_menueFuellen() {
    // The actions belong to the menu, so clearing deletes them and, with them, their row widgets.
    _menue->clear();
    const QList<KommentarStil> stile = _einstellungen->stile;
    for (const KommentarStil& stil : stile) {
        auto* a = new QWidgetAction(_menue);
        a->setObjectName(QStringLiteral("stil_") + stil.name);
        a->setText(stil.name);
        // The name is copied because deleting replaces the list it came from. _loeschen leaves the
        // menu as it is, so the row whose button is just being clicked is not rebuilt under its
        // own signal.
        a->setDefaultWidget(new StilZeile(a, stil, [this, name = stil.name] {
            _menue->close();
            _loeschen(name);
        }));
        connect(a, &QAction::triggered, this, [this, stil] { _anwenden(stil); });
        _menue->addAction(a);
    }
    if (!stile.isEmpty())
        _menue->addSeparator();
    auto* speichern = new QAction(werkzeug_symbole::icon(QStringLiteral("hinzufuegen"), theme::aktuell().text),
                                  sprache::tr(QStringLiteral("Aktuellen Stil speichern …")), _menue);
    speichern->setObjectName(QStringLiteral("stil_speichern"));
    connect(speichern, &QAction::triggered, this, &StilPalette::_speichern);
    _menue->addAction(speichern);
}

void StilPalette::_anwenden(const KommentarStil& stil) {
    if (_stil)
        _stil({.breite = stil.breite,
               .deckkraft = stil.deckkraft,
               .farbe = static_cast<quint32>(stil.farbe),
               .gefuellt = stil.gefuellt});
}

void StilPalette::_speichern() {
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("stil_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr(QStringLiteral("Stil speichern")));
    auto* spalte = new QVBoxLayout(dialog);
    auto* titel = new QLabel(sprache::tr(QStringLiteral("Name")), dialog);
    auto* feld = new QLineEdit(dialog);
    feld->setObjectName(QStringLiteral("stil_name"));
    auto* hinweis = new QLabel(sprache::tr(QStringLiteral("z. B. Mangel rot, Freigabe grün")), dialog);
    hinweis->setProperty("rolle", QStringLiteral("hinweis"));
    auto* knoepfe = new QDialogButtonBox(dialog);
    auto* abbrechen = knoepfe->addButton(sprache::tr(QStringLiteral("Abbrechen")), QDialogButtonBox::RejectRole);
    abbrechen->setObjectName(QStringLiteral("stil_abbrechen"));
    // A push button in a dialog becomes the default when it gets the focus; without this, Enter
    // could cancel instead of save.
    abbrechen->setAutoDefault(false);
    auto* ok = knoepfe->addButton(sprache::tr(QStringLiteral("Speichern")), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("stil_ok"));
    ok->setDefault(true);
    spalte->addWidget(titel);
    spalte->addWidget(feld);
    spalte->addWidget(hinweis);
    spalte->addWidget(knoepfe);
    connect(knoepfe, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(feld, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    // The dialog belongs to the window and can outlive this button. `feld` can still be read in
    // the handler, since the deletion on close is deferred.
    QPointer<StilPalette> selbst(this);
    connect(dialog, &QDialog::accepted, this, [selbst, feld] {
        if (selbst)
            selbst->_unterNamenSpeichern(feld->text());
    });
    dialog->open();
    feld->setFocus();
}

bool StilPalette::_unterNamenSpeichern(const QString& eingabe) {
    const QString name = eingabe.trimmed();
    // Nothing to store is not a failed write, so the answer is true and no message appears.
    if (name.isEmpty() || !_steuerung)
        return true;
    // Names are compared exactly, including case. Saving B into A, B, C gives A, C, B.
    QList<KommentarStil> neu;
    for (const KommentarStil& s : std::as_const(_einstellungen->stile))
        if (s.name != name)
            neu.append(s);
    // The pen colour, also while a marker kind is the drawing tool: a style
    // is meant for shapes and lines.
    neu.append(KommentarStil{.name = name,
                             .farbe = _steuerung->farbe,
                             .breite = _steuerung->breite,
                             .deckkraft = _steuerung->deckkraft,
                             .gefuellt = _steuerung->gefuellt});
    _einstellungen->stile = neu;
    return _sichernGemeldet();
}

bool StilPalette::_loeschen(const QString& name) {
    QList<KommentarStil> neu;
    for (const KommentarStil& s : std::as_const(_einstellungen->stile))
        if (s.name != name)
            neu.append(s);
    _einstellungen->stile = neu;
    return _sichernGemeldet();
}

// Shared last step of saving and deleting. The new list has to be assigned before, as it is the
// settings object that gets written.
bool StilPalette::_sichernGemeldet() {
    if (_einstellungen->speichern())
        return true;
    // The list stays in memory for this run; without a word the change
    // would be gone at the next start.
    meldungsleiste::zeigen(this, sprache::tr(QStringLiteral("Die Kommentarstile konnten nicht gespeichert werden; "
                                                   "sie gelten nur bis zum Beenden.")));
    return false;
}

void StilPalette::_texteSetzen() {
    setToolTip(sprache::tr(QStringLiteral("Kommentarstile")));
    // The icon is painted in the theme's text colour of this moment, which is why changeEvent has
    // to call this again.
    setIcon(werkzeug_symbole::icon(QStringLiteral("stil"), theme::aktuell().text));
}

void StilPalette::changeEvent(QEvent* ereignis) {
    QToolButton::changeEvent(ereignis);
    if (theme::neuAufbauen(ereignis))
        _texteSetzen();
}

}  // namespace velmor
