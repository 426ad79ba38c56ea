/*
 * Offers a case-blind regular-expression test on a name and a listing of a folder's plain entries.
 * Both report through the caller's printer and return 0 on failure, so a bad pattern looks the
 * same as no match except in the log.
 */
#include "app_file.h"

#include <dirent.h>
#include <regex.h>
#include <sys/stat.h>

#include <cstring>

#include "board.h"
#include "platform_util.h"

int PatternMatch(APP_LOG_PRINTER log, const char* pattern, const char* name)
{
    regex_t expression;
    if (regcomp(&expression, pattern, REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0) {
        log(-1, "PatternMatch regular expresstion fail  - %s\n", pattern);
        return 0;
    }
    int match = regexec(&expression, name, 0, nullptr, 0) == 0;
    regfree(&expression);
    log(4, match ? "PatternMatch success  - %s\n" : "PatternMatch not match  - %s\n", name);
    return match;
}

int AppFolderFiles(APP_LOG_PRINTER log, const char* tag, const char* folder, int skipHidden,
                   std::vector<std::string>* names)
{
    // Cleared before the checks, so a failed call leaves an empty list and not the previous one.
    names->clear();
    if (ExistsFile(folder) <= 0) {
        log(-1, "%sfolder  - %s is not exist.\n", tag, folder);
        return 0;
    }
    DIR* listing = opendir(BoardPath(folder).c_str());
    if (listing == nullptr) {
        log(-1, "%sfolder open error - %s\n", tag, folder);
        return 0;
    }
    while (struct dirent* entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        struct stat info;
        std::string host = BoardPath(std::string(folder) + "/" + entry->d_name);
        // An entry whose stat fails is not taken for a folder and stays in the list, so callers
        // must expect names they cannot open.
        if ((skipHidden && entry->d_name[0] == '.') || (stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
            log(3, "%s%s/%s subfolder skip\n", tag, folder, entry->d_name);
            continue;
        }
        names->push_back(entry->d_name);
    }
    closedir(listing);
    return 1;
}
