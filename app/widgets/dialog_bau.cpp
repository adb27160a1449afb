#include "widgets/dialog_bau.h"

#include "l10n/sprache.h"
#include "theme.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace velmor::dialog_bau {

namespace {

// Lays the dialog out anew for its content once the layout has taken in a
// change: the layout has then set its sizes, and the height the wrapped
// texts need at the dialog's width is known.
class HoeheFolgtInhalt : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        if (ereignis->type() == QEvent::LayoutRequest) {
            auto* dialog = static_cast<QWidget*>(objekt);
            QLayout* layout = dialog->layout();
            if (dialog->isVisible() && layout && layout->hasHeightForWidth()) {
                // Taller for a text that appeared, and back to the height it
                // opened with when the text went. A dialog whose height
                // changed otherwise since (the user made it larger) only
                // ever grows.
                const int hoehe = dialog->height();
                if (_grund < 0)
                    _grund = _zuletzt = hoehe;
                const int noetig = layout->totalHeightForWidth(dialog->width());
                const int ziel = std::max(noetig, hoehe == _zuletzt ? _grund : hoehe);
                if (ziel != hoehe)
                    dialog->resize(dialog->width(), ziel);
                _zuletzt = dialog->height();
            }
        }
        return QObject::eventFilter(objekt, ereignis);
    }

private:
    // The height the dialog had at its first layout while shown, and at
    // the last one this filter saw; -1 before.
    int _grund = -1;
    int _zuletzt = -1;
};

}  // namespace

void hoeheFolgtInhalt(QDialog* dialog) { dialog->installEventFilter(new HoeheFolgtInhalt(dialog)); }

void groesseSetzen(QDialog* dialog, QSize wunsch) {
    // What a title bar and frame take on common desktops; the free area
    // already leaves out panels and task bars.
    constexpr int titelleiste = 40;
    const QWidget* bezug = dialog->parentWidget() ? dialog->parentWidget() : dialog;
    if (const QScreen* schirm = bezug->screen())
        wunsch.setHeight(std::min(wunsch.height(), schirm->availableGeometry().height() - titelleiste));
    dialog->resize(wunsch);
}

QDialog* neuerDialog(QWidget* kontext, const QString& name, const QString& titel, const QString& text, int breite) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(titel);
    dialog->setMinimumWidth(breite);
    auto* layout = new QVBoxLayout(dialog);
    hoeheFolgtInhalt(dialog);
    if (!text.isEmpty()) {
        auto* beschreibung = new QLabel(text, dialog);
        beschreibung->setWordWrap(true);
        layout->addWidget(beschreibung);
        layout->addSpacing(6);
    }
    return dialog;
}

QLabel* kleinerText(const QString& text, QWidget* eltern) {
    auto* l = new QLabel(text, eltern);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    l->setFont(f);
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

QLabel* fehlerZeile(const QString& name, QWidget* eltern) {
    auto* l = new QLabel(eltern);
    l->setObjectName(name);
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, theme::aktuell().fehler);
    l->setPalette(p);
    l->hide();
    return l;
}

void knoepfe(QDialog* dialog, const QString& okName, const QString& okText, std::function<bool()> pruefen) {
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    abbrechen->setAutoDefault(false);
    auto* ok = new QPushButton(okText, dialog);
    ok->setObjectName(okName);
    ok->setDefault(true);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, pruefen = std::move(pruefen)] {
        if (!pruefen || pruefen())
            dialog->accept();
    });
    auto* zeile = new QHBoxLayout;
    zeile->addStretch(1);
    zeile->addWidget(abbrechen);
    zeile->addWidget(ok);
    static_cast<QVBoxLayout*>(dialog->layout())->addSpacing(8);
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(zeile);
}

QVBoxLayout* ueberschrift(QDialog* dialog, const QString& titel) {
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* kopf = new QLabel(titel, dialog);
    QFont f = kopf->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    kopf->setFont(f);
    layout->addWidget(kopf);
    return layout;
}

QPushButton* betonteKnoepfe(QDialog* dialog, QVBoxLayout* layout, const QString& praefix, const QString& okText) {
    auto* zeile = new QHBoxLayout;
    zeile->addStretch(1);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    abbrechen->setObjectName(praefix + QStringLiteral("_abbrechen"));
    abbrechen->setProperty("betonung", QStringLiteral("text"));
    abbrechen->setAutoDefault(false);
    auto* ok = new QPushButton(okText, dialog);
    ok->setObjectName(praefix + QStringLiteral("_ok"));
    ok->setProperty("betonung", QStringLiteral("gefuellt"));
    zeile->addWidget(abbrechen);
    zeile->addWidget(ok);
    layout->addLayout(zeile);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return ok;
}

}  // namespace velmor::dialog_bau
