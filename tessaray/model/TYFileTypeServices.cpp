/*
 * Keeps the program's one services object behind a mutex; readers get their own shared reference,
 * so a replaced object lives until its last user lets go.
 */
#include "tessaray/model/TYFileTypeServices.h"

#include <mutex>

namespace tessaray {

namespace {
std::mutex servicesMutex;
std::shared_ptr<TYFileTypeServices> services;
}   // namespace

std::shared_ptr<TYFileTypeServices> TYFileTypeServices::shared() {
    std::lock_guard<std::mutex> guard(servicesMutex);
    return services;
}

void TYFileTypeServices::setShared(std::shared_ptr<TYFileTypeServices> newServices) {
    std::lock_guard<std::mutex> guard(servicesMutex);
    services = std::move(newServices);
}

}   // namespace tessaray
