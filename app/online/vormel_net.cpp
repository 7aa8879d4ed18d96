#include "app/online/vormel_net.h"

vesk::CHttpManager VormelNet::gHttp;

void VormelNet::onReplyFinished(QNetworkReply* reply)
{
    gHttp.OnFinished(reply);
}
