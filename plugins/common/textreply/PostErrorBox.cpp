/*
 * Builds the POST error warning and can put it off until control is back in the event loop.
 */
#include "PostErrorBox.h"

#include "QueryReply.h"

#include <QMessageBox>
#include <QTimer>

namespace PostErrorBox {

void showLater(QObject *context, int post)
{
    // A zero timer fires from the event loop; destroying the context cancels it.
    QTimer::singleShot(0, context, [post] { show(post); });
}

void show(int post)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Warning:  Device has errors."));
    box.setDetailedText(QueryReply::postErrorDetail(post));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace PostErrorBox
