#include "screens/startseite.h"

#include "data/einstellungen.h"
#include "l10n/sprache.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmor {

Startseite::Startseite(const QStringList& argumente, QWidget* parent)
    : QWidget(parent), _argumente(argumente) {
    setObjectName(QStringLiteral("startseite"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    _titel = new QLabel(this);
    _titel->setObjectName(QStringLiteral("start_titel"));
    _titel->setAlignment(Qt::AlignCenter);
    QFont f = _titel->font();
    f.setPointSizeF(f.pointSizeF() * 2.2);
    f.setBold(true);
    _titel->setFont(f);
    _untertitel = new QLabel(this);
    _untertitel->setObjectName(QStringLiteral("start_untertitel"));
    _untertitel->setAlignment(Qt::AlignCenter);
    layout->addWidget(_titel);
    layout->addWidget(_untertitel);
    layout->addStretch(2);

    connect(&Einstellungen::instanz(), &Einstellungen::geaendert, this, [this] {
        Sprache::setzeGewaehlt(Einstellungen::instanz().sprache);
        _aktualisieren();
    });
    _aktualisieren();
}

void Startseite::_aktualisieren() {
    _titel->setText(QStringLiteral("Velmor PDF"));
    _untertitel->setText(sprache::tr("Der PDF-Arbeitsplatz für Lesen, Kommentieren, Formulare und Signaturen"));
}

}  // namespace velmor
