#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Every file and folder under `folder`, relative to it, sorted.
QStringList contentsOf(const QString &folder);

// The whole file at `path`, or "<unreadable>" when it cannot be read.
QByteArray readAll(const QString &path);
