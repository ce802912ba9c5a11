// The output folder's one stored setting ("Option" / "output_folder" under the settings root
// "QuorlaneStudio" and the application's name) and its value when the window opens.
#pragma once

#include <string>

class QWidget;

// The folder the window starts with: the stored setting when there is one (a stored empty text
// counts), otherwise the default.
std::string InitialOutputFolder(QWidget* owner);

// Stores folder as the setting, at once.
void StoreOutputFolder(const std::string& folder);
