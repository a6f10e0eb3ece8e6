#pragma once

#include <QString>

class AuthorizationModel;

// The user's own servers, AuthorizationModel::listRegion, kept under the
// preference key "regionList". Each operation changes the list in memory,
// writes the whole list and notifies the model's listeners.
namespace list_region {

inline const QString kKey = QStringLiteral("regionList");
// An unreadable stored list is kept here before a new list replaces it.
inline const QString kBackupKey = QStringLiteral("regionList_unreadable");

void loadListRegion(AuthorizationModel &model);
void saveListRegion(AuthorizationModel &model, const QString &name, const QString &host);
// Indexes outside the list change nothing.
void editRegion(AuthorizationModel &model, int index, const QString &name, const QString &host);
void deleteRegion(AuthorizationModel &model, int index);

} // namespace list_region
