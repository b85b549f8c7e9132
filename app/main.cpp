#include <QApplication>
#include <QScreen>

#include "app/descriptor_limit.h"
#include "app/form1.h"
#include "app/memory_tuning.h"

int main(int argc, char** argv)
{
    RaiseDescriptorLimit(); // a car park may have more than a thousand displays
    TuneMemoryForGrowingTexts();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TCP-COM"));

    TForm1 form;
    form.FormCreate(&form);

    // Shown centred on the screen; closing it ends the program.
    const QRect screen = form.screen()->availableGeometry();
    form.move(screen.center() - QPoint(form.width() / 2, form.height() / 2));
    form.show();
    return app.exec();
}
