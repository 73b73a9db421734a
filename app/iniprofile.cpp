#include "iniprofile.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "zemtal.h"

// Platform
#include "platform/regularfile.h"

namespace velmora {

namespace {

QString settingsKey(const std::string &section, const std::string &key)
{
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

}  // namespace

std::string IniProfile::defaultPath()
{
    return std::string(ProgramDirectory()) + "velmora.INI";
}

IniProfile::IniProfile() : IniProfile(defaultPath()) {}

IniProfile::IniProfile(const std::string &path) : path_(path)
{
    const std::string kind = platform::NotRegularFileKind(path);
    if (!kind.empty())
        problem_ = path + ": " + platform::NotRegularFileText(kind);
    else
        settings_ = std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat);
}

IniProfile::~IniProfile() = default;

std::string IniProfile::readString(const std::string &section, const std::string &key,
                                   const std::string &defaultText) const
{
    if (!settings_)
        return defaultText;
    const QVariant value = settings_->value(settingsKey(section, key));
    if (!value.isValid())
        return defaultText;
    // A value with commas in it comes back as a list; the profile has only plain text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", ")).toStdString();
    return value.toString().toStdString();
}

bool IniProfile::writeString(const std::string &section, const std::string &key,
                             const std::string &value)
{
    if (!settings_)
        return false;
    // QSettings writes the file at the next turn of the event loop, at flush() and when it is
    // destroyed; each write of the file takes a lock and syncs it to disk.
    QDir().mkpath(QFileInfo(QString::fromStdString(path_)).absolutePath());
    settings_->setValue(settingsKey(section, key), QString::fromStdString(value));
    return settings_->status() == QSettings::NoError;
}

bool IniProfile::flush()
{
    if (!settings_)
        return false;
    QDir().mkpath(QFileInfo(QString::fromStdString(path_)).absolutePath());
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

}  // namespace velmora
