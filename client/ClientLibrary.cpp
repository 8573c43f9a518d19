// The client library's own translation unit. Its exports come from the folder
// libraries linked in whole; see CMakeLists.txt.
