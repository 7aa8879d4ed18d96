// The web-service client of the program. It owns the one HTTP client every network command uses; the main
// window makes its access manager on the first network command and hands each finished reply back here.
#pragma once

#include "app/glue/http_manager.h"

class QNetworkReply;

class VormelNet
{
public:
    static vesk::CHttpManager gHttp;

    // A reply of gHttp has finished. Replies of the stores and services are read here as those services
    // come into the program; until then each reply is forgotten and freed.
    static void onReplyFinished(QNetworkReply* reply);
};
