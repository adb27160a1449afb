#include "widgets/meldungsleiste.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QTimer>
#include <QWidget>

namespace velmor::meldungsleiste {

namespace {

Beobachter& beobachter() {
    static Beobachter b;
    return b;
}

void melden(QWidget* fenster, const QString& text) {
    if (beobachter())
        beobachter()(fenster, text);
}

// A message kept for a screen that is not shown now (another tab, the
// start page in front): it appears when that screen shows again, instead of
// over a screen it does not speak of. One per screen; a newer one replaces
// it.
class Wartend : public QObject {
public:
    Wartend(QWidget* kontext, QString text, QString aktionText, std::function<void()> aktion, int dauerMs, bool bleibt)
        : QObject(kontext), _text(std::move(text)), _aktionText(std::move(aktionText)), _aktion(std::move(aktion)),
          _dauerMs(dauerMs), _bleibt(bleibt) {
        setObjectName(QStringLiteral("meldung_wartend"));
        const QObjectList kinder = kontext->children();
        for (QObject* alt : kinder)
            if (alt != this && alt->objectName() == objectName())
                delete alt;
        kontext->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parent() && e->type() == QEvent::Show) {
            // At once: whatever the screen says as it shows is newer and
            // replaces it.
            parent()->removeEventFilter(this);
            zeigen(static_cast<QWidget*>(parent()), _text, _aktionText, _aktion, _dauerMs, _bleibt);
            deleteLater();
        }
        return QObject::eventFilter(o, e);
    }

private:
    QString _text, _aktionText;
    std::function<void()> _aktion;
    int _dauerMs;
    bool _bleibt;
};

// The screen `kontext` stands in a shown window but is hidden itself.
bool verdeckt(const QWidget* kontext) {
    return kontext != kontext->window() && kontext->window()->isVisible() && !kontext->isVisible();
}

class Leiste : public QLabel {
public:
    static constexpr qsizetype laengstens = 1000;

    explicit Leiste(QWidget* fenster) : QLabel(fenster) {
        setObjectName(QStringLiteral("meldung"));
        // Messages carry file, stamp and field names: shown as written.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        setMargin(12);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
        _zeit.setSingleShot(true);
        QObject::connect(&_zeit, &QTimer::timeout, this, [this] { _schliessen(false); });
        fenster->installEventFilter(this);
    }

    void zeigen(const QString& text) { zeigen(text, {}, {}, anzeigeMs, false); }

    void zeigen(const QString& text, const QString& aktionText, std::function<void()> aktion, int dauerMs,
                bool bleibt, QWidget* kontext = nullptr) {
        // A message that stays speaks of what `kontext` shows: it goes
        // when that is hidden (another tab chosen, the screen left) and
        // comes back with it.
        if (_besitzer)
            _besitzer->removeEventFilter(this);
        _besitzer = bleibt && kontext && kontext != parentWidget() ? kontext : nullptr;
        if (_besitzer)
            _besitzer->installEventFilter(this);
        _aktionText = aktionText;
        _aktion = aktion;
        _dauerMs = dauerMs;
        delete _knoepfe;
        _knoepfe = nullptr;
        // A message is read at a glance; a name or an error text from a
        // file can make it a megabyte long, and laid out whole it would
        // keep the window busy for seconds.
        setText(text.size() > laengstens ? text.left(laengstens - 1) + QStringLiteral("…") : text);
        int rand = 12;
        if (aktion || bleibt) {
            // The buttons sit inside the bar's right margin.
            _knoepfe = new QWidget(this);
            auto* reihe = new QHBoxLayout(_knoepfe);
            reihe->setContentsMargins(0, 0, 0, 0);
            if (aktion) {
                auto* k = new QToolButton(_knoepfe);
                k->setObjectName(QStringLiteral("meldung_aktion"));
                k->setText(aktionText);
                k->setStyleSheet(QStringLiteral("color: #90CAF9; font-weight: bold; border: none"));
                QObject::connect(k, &QToolButton::clicked, this, [this, aktion] {
                    // The bar goes first: the action may show a message of
                    // its own.
                    _schliessen();
                    aktion();
                });
                reihe->addWidget(k);
            }
            if (bleibt) {
                auto* zu = new QToolButton(_knoepfe);
                zu->setObjectName(QStringLiteral("meldung_schliessen"));
                zu->setText(QStringLiteral("×"));
                zu->setStyleSheet(QStringLiteral("color: white; border: none"));
                QObject::connect(zu, &QToolButton::clicked, this, [this] { _schliessen(); });
                reihe->addWidget(zu);
            }
            // A bar already shown does not show children made later.
            _knoepfe->show();
            rand += _knoepfe->sizeHint().width() + 8;
        }
        setContentsMargins(0, 0, rand - 12, 0);
        _einpassen();
        show();
        raise();
        if (bleibt)
            _zeit.stop();
        else
            _zeit.start(dauerMs);
        melden(parentWidget(), text);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parent() && e->type() == QEvent::Resize)
            _einpassen();
        if (_besitzer && o == _besitzer.data() && e->type() == QEvent::Hide && isVisible()) {
            new Wartend(_besitzer, text(), _aktionText, _aktion, _dauerMs, true);
            _schliessen();
        }
        return QLabel::eventFilter(o, e);
    }

private:
    void _einpassen() {
        const QWidget* fenster = parentWidget();
        const int breite = qMin(fenster->width() - 32, 640);
        const int hoehe = heightForWidth(breite);
        setGeometry((fenster->width() - breite) / 2, fenster->height() - hoehe - 16, breite,
                    hoehe > 0 ? hoehe : sizeHint().height());
        if (_knoepfe) {
            const QSize g = _knoepfe->sizeHint();
            _knoepfe->setGeometry(width() - g.width() - 8, (height() - g.height()) / 2, g.width(), g.height());
        }
    }

public:
    void verbergen() { _schliessen(); }

private:
    // Goes; a message shown meanwhile gets a new bar. `vorzeitig`: taken
    // away before its time.
    void _schliessen(bool vorzeitig = true) {
        if (vorzeitig)
            melden(parentWidget(), QString());
        hide();
        setObjectName(QString());
        deleteLater();
    }

    QTimer _zeit;
    QWidget* _knoepfe = nullptr;
    QPointer<QWidget> _besitzer;
    QString _aktionText;
    std::function<void()> _aktion;
    int _dauerMs = anzeigeMs;
};

Leiste* leisteVon(QWidget* kontext, bool anlegen) {
    QWidget* fenster = kontext->window();
    auto* leiste = dynamic_cast<Leiste*>(
        fenster->findChild<QLabel*>(QStringLiteral("meldung"), Qt::FindDirectChildrenOnly));
    if (!leiste && anlegen)
        leiste = new Leiste(fenster);
    return leiste;
}

}  // namespace

void zeigen(QWidget* kontext, const QString& text) { zeigen(kontext, text, {}, {}, anzeigeMs, false); }

void zeigen(QWidget* kontext, const QString& text, const QString& aktionText, std::function<void()> aktion,
            int dauerMs, bool bleibt) {
    if (!kontext)
        return;
    if (verdeckt(kontext)) {
        new Wartend(kontext, text, aktionText, std::move(aktion), dauerMs, bleibt);
        return;
    }
    leisteVon(kontext, true)->zeigen(text, aktionText, std::move(aktion), dauerMs, bleibt, kontext);
}

void _beobachten(Beobachter b) { beobachter() = std::move(b); }

void verbergen(QWidget* kontext) {
    if (!kontext)
        return;
    for (QObject* k : kontext->children())
        if (k->objectName() == u"meldung_wartend")
            k->deleteLater();
    if (Leiste* leiste = leisteVon(kontext, false))
        leiste->verbergen();
}

}  // namespace velmor::meldungsleiste
