# Builds and runs the consumer against a module installed into the system,
# through find_package and through pkg-config, with no prefix or search path
# given. Run as
#   cmake -DCONSUMER=<dir> -DWORK_DIR=<dir> -DGENERATOR=<generator> -DCXX=<compiler>
#         -DCXX_FLAGS=<flags> -P system_consumer.cmake
include("${CMAKE_CURRENT_LIST_DIR}/consumers.cmake")
set(consumer "${CONSUMER}")
set(WORK_DIR "${WORK_DIR}/system")
olk_consumer_cmake("" "")
olk_consumer_pkg_config("" "")
