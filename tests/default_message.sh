# default_message.sh: the upload message of the default settings, with the
# decimal separator given (default_message . or default_message ,), sourced
# by the end-to-end tests of the Linux and the Windows build.
block() {   # the 28 characters of a block of the default settings
    echo -n "0${1}0000 -1${1}000 4 20${1}00 25${1}00 "
}
default_message() {
    local b
    b=$(block "$1")
    echo -n "$b$b$b$b$b$b$b"
    echo
}
