# The package checksum's checks alone (UPDATE_CRC_CHECKS_ONLY): its methods and their
# test program, nothing else of the tool. The program runs twice: once with the method
# the CPU gets, once with the table method asked for (UPDATE_TEST_CRC=table), so that
# each is the chosen one once. CRC_CHECK_CPU names an emulated CPU model with the
# carry-less multiply (the emulator reads QEMU_CPU): the first run then expects the
# folding method to be chosen.
find_package(GTest REQUIRED)
enable_testing()

add_executable(test_crc_methods ${CMAKE_SOURCE_DIR}/tests/support/crc_methods_test.cpp
                                ${CMAKE_SOURCE_DIR}/tests/common/test_files.cpp)
target_include_directories(test_crc_methods PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(test_crc_methods PRIVATE update_crc GTest::gtest_main)

set(CRC_CHECK_CPU "" CACHE STRING "Emulated CPU model with the carry-less multiply (QEMU_CPU)")
set(detected_env "")
set(table_env "UPDATE_TEST_CRC=table" "CRC_EXPECT_FOLD=0")
if(CRC_CHECK_CPU)
  set(detected_env "QEMU_CPU=${CRC_CHECK_CPU}" "CRC_EXPECT_FOLD=1")
  list(APPEND table_env "QEMU_CPU=${CRC_CHECK_CPU}")
endif()
add_test(NAME crc_methods.detected COMMAND test_crc_methods)
add_test(NAME crc_methods.table COMMAND test_crc_methods)
set_tests_properties(crc_methods.detected crc_methods.table PROPERTIES TIMEOUT 600)
if(detected_env)
  set_tests_properties(crc_methods.detected PROPERTIES ENVIRONMENT "${detected_env}")
endif()
set_tests_properties(crc_methods.table PROPERTIES ENVIRONMENT "${table_env}")
