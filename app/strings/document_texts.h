// The texts of the document window and of the dialogs that make, export, print and resize a canvas.
#pragma once

#include <QString>

QString Trans_StrChild(int id);
QString Trans_StrNew(int id);
QString Trans_StrPng(int id);
QString Trans_StrRaster(int id);
QString Trans_StrPrint(int id);
QString Trans_StrResize(int id);
QString Trans_StrReso(int id);
QString Trans_StrRotate(int id);
QString Trans_StrMaterial(int id);
