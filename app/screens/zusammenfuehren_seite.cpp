/*
 * Lets the user put a list of PDFs in order and hands it back through a future. The list _dateien
 * leads: adding, moving and removing change it first and then call _aufbauen, which discards the
 * rows and builds them again, so row i stands for _dateien[i]. A drop on a row's handle runs
 * through _zeileBei, which turns the pointer height into a target position, and on to
 * _verschieben. zeigen wraps the page for callers and keeps the result apart from the page, which
 * may be gone when it is read.
 */
#include "screens/zusammenfuehren_seite.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "widgets/datei_dialoge.h"
#include "widgets/navigator.h"
#include "widgets/symbole.h"
#include "widgets/titelleiste.h"
#include "widgets/zieh_griff.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace velmor {

ZusammenfuehrenSeite::ZusammenfuehrenSeite(QList<DateiDaten> dateien, QWidget* parent)
    : QWidget(parent), _dateien(std::move(dateien)) {
    setObjectName(QStringLiteral("zusammenfuehren_seite"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _leiste = new Titelleiste(QStringLiteral("zusammenfuehren_zurueck"), this);
    _weitere = new QPushButton(_leiste);
    _weitere->setObjectName(QStringLiteral("weitere_pdfs"));
    _weitere->setIcon(symbole::icon(Symbol::hinzufuegen, palette().color(QPalette::ButtonText)));
    _weitere->setFlat(true);
    _leiste->aktionHinzufuegen(_weitere);
    layout->addWidget(_leiste);
    // Leaving this way emits no zusammenfuehren, so the future from zeigen completes without a
    // list.
    connect(_leiste, &Titelleiste::zurueck, this, [this] {
        if (Navigator* n = Navigator::von(this))
            n->pop(this);
    });
    connect(_weitere, &QPushButton::clicked, this, &ZusammenfuehrenSeite::_hinzufuegen);

    auto* inhalt = new QVBoxLayout;
    inhalt->setContentsMargins(16, 12, 16, 12);
    _hinweis = new QLabel(this);
    _hinweis->setObjectName(QStringLiteral("zusammenfuehren_hinweis"));
    _hinweis->setWordWrap(true);
    inhalt->addWidget(_hinweis);

    auto* rollen = new QScrollArea(this);
    rollen->setWidgetResizable(true);
    rollen->setFrameShape(QFrame::NoFrame);
    _liste = new QWidget(rollen);
    _liste->setObjectName(QStringLiteral("zusammenfuehren_liste"));
    _zeilen = new QVBoxLayout(_liste);
    _zeilen->setContentsMargins(0, 0, 0, 0);
    _zeilen->setSpacing(4);
    // The stretch pushes the rows to the top and must stay the last item: _aufbauen leaves exactly
    // one item when it clears and inserts the rows before it.
    _zeilen->addStretch(1);
    rollen->setWidget(_liste);
    inhalt->addWidget(rollen, 1);

    _los = new QPushButton(this);
    _los->setObjectName(QStringLiteral("jetzt_zusammenfuehren"));
    _los->setIcon(symbole::icon(Symbol::zusammenfuehren, palette().color(QPalette::ButtonText)));
    _los->setDefault(true);
    inhalt->addWidget(_los);
    layout->addLayout(inhalt, 1);
    connect(_los, &QPushButton::clicked, this, [this] {
        if (_dateien.size() >= 2)
            emit zusammenfuehren(_dateien);
    });

    // Both calls come last because they write to the labels, buttons and layout created above
    // without checking them for null.
    _texteSetzen();
    _aufbauen();
}

QFuture<std::optional<QList<DateiDaten>>> ZusammenfuehrenSeite::zeigen(QWidget* kontext,
                                                                     const QList<DateiDaten>& dateien) {
    Navigator* navigator = kontext ? Navigator::von(kontext) : nullptr;
    if (!navigator)
        return QtFuture::makeReadyFuture(std::optional<QList<DateiDaten>>());
    auto* seite = new ZusammenfuehrenSeite(dateien);
    // Shared by the signal handler and the continuation, so it outlives the page. It starts empty
    // and only the merge signal fills it.
    auto ergebnis = std::make_shared<std::optional<QList<DateiDaten>>>();
    QPointer<Navigator> nav(navigator);
    // The list is stored before the pop, since leaving the page is what lets the pushed future
    // complete and the continuation read it.
    connect(seite, &ZusammenfuehrenSeite::zusammenfuehren, seite, [seite, ergebnis, nav](const QList<DateiDaten>& d) {
        *ergebnis = d;
        if (nav)
            nav->pop(seite);
    });
    return navigator->push(seite).then([ergebnis] { return *ergebnis; });
}

void ZusammenfuehrenSeite::_hinzufuegen() {
    // The page may be left while the picker is open, so the continuation checks that it still
    // exists before touching the list.
    QPointer<ZusammenfuehrenSeite> selbst(this);
    datei_dialoge::pdfsWaehlen().then(this, [selbst](const QList<DateiDaten>& neu) {
        if (!selbst || neu.isEmpty())
            return;
        selbst->_dateien.append(neu);
        selbst->_aufbauen();
    });
}

void ZusammenfuehrenSeite::_verschieben(int alt, int neu) {
    if (alt < 0 || alt >= _dateien.size())
        return;
    const DateiDaten datei = _dateien.takeAt(alt);
    // The file is already taken out, so size() is one less and is itself a valid target, the end.
    // With A, B, C, moving 0 to 2 leaves B, C and inserts at 2: B, C, A. A target out of range
    // lands at the nearest end.
    _dateien.insert(std::clamp<qsizetype>(neu, 0, _dateien.size()), datei);
    _aufbauen();
}

// The limit is tested before rounding: 1048575 bytes still show as "1024 KB". Halves round up, so
// 512 bytes give "1 KB" and 511 give "0 KB".
QString ZusammenfuehrenSeite::_groesse(const DateiDaten& datei) {
    const qsizetype n = datei.daten.size();
    if (n >= 1048576)
        return sprache::zahlText(1, double(n) / 1048576.0) + u' ' + sprache::einheit(QStringLiteral("MB"));
    return QString::number(std::llround(double(n) / 1024.0)) + u' ' + sprache::einheit(QStringLiteral("KB"));
}

int ZusammenfuehrenSeite::_zeileBei(int y, int ohne) const {
    // Rows above the pointer's position, not counting the dragged one: the
    // dragged row lands before the first row whose middle lies below.
    int ziel = 0;
    for (int i = 0; i < _dateien.size(); ++i) {
        if (i == ohne)
            continue;
        // Layout index and list index agree because _aufbauen inserts row i at position i.
        const QLayoutItem* zeile = _zeilen->itemAt(i);
        if (!zeile || !zeile->widget())
            continue;
        const QRect r = zeile->widget()->geometry();
        // On the middle itself the row does not count as passed, so the dragged one lands before
        // it. Dragging row 0 of three to between the middles of rows 1 and 2 gives 1, the position
        // _verschieben expects.
        if (y > r.center().y())
            ++ziel;
    }
    return ziel;
}

void ZusammenfuehrenSeite::_aufbauen() {
    // Rows are rebuilt whole: keys and badges follow the positions.
    while (_zeilen->count() > 1) {
        QLayoutItem* item = _zeilen->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Deleted later, not at once: the rebuild can be running inside the click of a button
            // in this very row. Hiding it keeps the old row from showing beside the new ones until
            // then.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget it held.
        delete item;
    }
    for (int i = 0; i < _dateien.size(); ++i) {
        const DateiDaten& d = _dateien[i];
        auto* zeile = new QFrame(_liste);
        zeile->setObjectName(QStringLiteral("zeile_%1").arg(i));
        zeile->setFrameShape(QFrame::StyledPanel);
        auto* h = new QHBoxLayout(zeile);
        h->setContentsMargins(8, 6, 4, 6);
        auto* nummer = new QLabel(QString::number(i + 1), zeile);
        nummer->setObjectName(QStringLiteral("nummer_%1").arg(i));
        nummer->setAlignment(Qt::AlignCenter);
        nummer->setFixedSize(28, 28);
        nummer->setStyleSheet(QStringLiteral("border-radius: 14px; background: palette(highlight); "
                                             "color: palette(highlighted-text); font-weight: bold;"));
        h->addWidget(nummer);
        auto* texte = new QVBoxLayout;
        texte->setSpacing(0);
        auto* name = new QLabel(zeile);
        name->setObjectName(QStringLiteral("name_%1").arg(i));
        // A file may be called "<b>x</b>.pdf": shown as written.
        name->setTextFormat(Qt::PlainText);
        name->setText(name->fontMetrics().elidedText(d.name, Qt::ElideRight, 420));
        name->setToolTip(d.name);
        auto* groesse = new QLabel(_groesse(d), zeile);
        groesse->setObjectName(QStringLiteral("groesse_%1").arg(i));
        QPalette grau = groesse->palette();
        grau.setColor(QPalette::WindowText, grau.color(QPalette::PlaceholderText));
        groesse->setPalette(grau);
        texte->addWidget(name);
        texte->addWidget(groesse);
        h->addLayout(texte, 1);
        auto* entfernen = new QToolButton(zeile);
        entfernen->setObjectName(QStringLiteral("entfernen_%1").arg(i));
        entfernen->setIcon(symbole::icon(Symbol::schliessen, palette().color(QPalette::ButtonText)));
        entfernen->setToolTip(sprache::tr("Aus der Liste nehmen"));
        entfernen->setAutoRaise(true);
        // The captured index stays right because each change of the list replaces all rows
        // together with their handlers.
        connect(entfernen, &QToolButton::clicked, this, [this, i] {
            if (i < _dateien.size()) {
                _dateien.removeAt(i);
                _aufbauen();
            }
        });
        h->addWidget(entfernen);
        // The drag handle at the right of a row: the only place a drag
        // starts. The row goes where the pointer is released.
        auto* griff = new ZiehGriff(
            _liste, [this, i](QPoint p) { _verschieben(i, _zeileBei(p.y(), i)); }, zeile);
        griff->setText(QStringLiteral("≡"));
        griff->setAlignment(Qt::AlignCenter);
        griff->setMinimumSize(28, 28);
        QFont f = griff->font();
        f.setPointSizeF(f.pointSizeF() * 1.5);
        griff->setFont(f);
        griff->setObjectName(QStringLiteral("griff_%1").arg(i));
        h->addWidget(griff);
        _zeilen->insertWidget(i, zeile);
    }
    // The count is part of the text, so it is set here with every rebuild and not in _texteSetzen.
    _los->setText(sprache::trn("{0} PDF zusammenführen|{0} PDFs zusammenführen", _dateien.size(), {int(_dateien.size())}));
    _los->setEnabled(_dateien.size() >= 2);
}

void ZusammenfuehrenSeite::_texteSetzen() {
    _leiste->setzeTitel(sprache::tr("PDFs zusammenführen"));
    _weitere->setToolTip(sprache::tr("Weitere PDFs hinzufügen"));
    _hinweis->setText(sprache::tr("Reihenfolge am Griff rechts ziehen. Oben steht der Anfang des neuen PDFs."));
}

void ZusammenfuehrenSeite::changeEvent(QEvent* ereignis) {
    QWidget::changeEvent(ereignis);
    // _los is the last created of the widgets both methods use, so once it is set the others exist
    // too. The rebuild is needed as well, since units, tool tips and the merge button get their
    // words there.
    if (ereignis->type() == QEvent::LanguageChange && _los) {
        _texteSetzen();
        _aufbauen();
    }
}

}  // namespace velmor
